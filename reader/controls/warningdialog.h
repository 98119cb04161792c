#pragma once
// The warning shown before reading starts, with a check box that turns the warning off.
// Yes (accepted) goes on, No (rejected) does not; only Yes stores the check box.
#include <QDialog>
#include <QString>
#include <functional>

class QCheckBox;
class QLabel;
class QPushButton;
class CSettings;
class CTransparentPicture;

class CWarningDialog : public QDialog {
  Q_OBJECT
 public:
  // Stores "Show Warning" (1: show it again, 0: not) in the settings and saves their group.
  using StoreShowWarning = std::function<void(int showWarning)>;

  explicit CWarningDialog(QWidget* parent, StoreShowWarning store);
  // Yes stores "Show Warning" in the settings object and saves its group "Parlanto\Action"; a
  // save that does not go through is said, and the object goes back to what is stored.
  CWarningDialog(QWidget* parent, CSettings& settings);

  void SetMessageText(const QString& text) { m_message = text; }
  QString MessageText() const { return m_message; }
  bool Checked() const;

  // Builds the controls (the check box starts checked) and translates the texts; exec() runs it.
  bool OnInitDialog();
  int exec() override;

  QPushButton* YesButton() const { return m_yes; }
  QPushButton* NoButton() const { return m_no; }
  QCheckBox* CheckBox() const { return m_check; }

  // The warning picture, magenta where it is see-through.
  static QImage WarningBitmap(int size);

 public slots:
  void accept() override;

 private:
  StoreShowWarning m_store;
  QString m_message;
  QLabel* m_text = nullptr;
  QCheckBox* m_check = nullptr;
  CTransparentPicture* m_picture = nullptr;
  QPushButton* m_yes = nullptr;
  QPushButton* m_no = nullptr;
  bool m_initialised = false;
};
