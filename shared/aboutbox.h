#pragma once
// The small programs' About box: the program's icon, "<name> Version 1.0", the maker's notice and
// an OK button. Its texts are translated when it opens.
#include <QDialog>
#include <QIcon>
#include <QString>

class QLabel;
class QPushButton;

class CAboutBox : public QDialog {
  Q_OBJECT
 public:
  // programName as the program shows it ("Glimra"); the caption is "About <programName>".
  CAboutBox(const QString& programName, const QIcon& icon, QWidget* parent = nullptr);

  QLabel* VersionLabel() const { return m_version; }
  QPushButton* OkButton() const { return m_ok; }

 private:
  QLabel* m_version = nullptr;
  QPushButton* m_ok = nullptr;
};
