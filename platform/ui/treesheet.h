#pragma once
// A modal property sheet whose pages are listed in a tree at its left. A page's caption is its
// path in the tree ("Group::Page"). A page is created (OnInitDialog) the first time it is shown;
// OK runs the save of every page shown so far that was changed, Cancel the cancel of the pages
// shown, and pages never shown are left alone. The same page class also runs alone as a modal dialog.
#include <QDialog>
#include <QList>
#include <QString>
#include <functional>

class QLabel;
class QPushButton;
class QScreen;
class QScrollArea;
class QStackedWidget;
class QTreeWidget;
class QTreeWidgetItem;

namespace plat::ui {

class TreePropertySheet;

class PropertyPage : public QDialog {
  Q_OBJECT
 public:
  explicit PropertyPage(QWidget* parent = nullptr);

  // Builds the page the first time (OnInitDialog); later calls do nothing.
  void EnsureCreated();
  bool IsCreated() const { return m_created; }
  // True while the page sits in a sheet rather than running alone.
  bool InSheet() const { return m_sheet != nullptr; }
  TreePropertySheet* Sheet() const { return m_sheet; }

  // Runs the page alone as a modal dialog.
  int RunModal();

  // Filled in by each page: build and fill the controls; save; give up.
  virtual bool OnInitDialog() { return true; }
  virtual void OnOK() {}
  virtual void OnCancel() {}
  // Called by the sheet when the user shows another page (false) or this one again (true).
  virtual void OnShowPage(bool /*shown*/) {}
  // Whether the user changed what the page's save keeps. The sheet's OK saves only pages that
  // say so, so an untouched page asks nothing; a page that cannot tell says yes.
  virtual bool IsModified() { return true; }

  // Ends a stand-alone run; inside a sheet the page stays (the sheet's buttons close it).
  void done(int result) override;

 protected:
  // From now on Enter presses no button of the page, on any control it holds at this time.
  void SwallowEnterKey();
  void keyPressEvent(QKeyEvent* event) override;
  void showEvent(QShowEvent* event) override;

 private:
  friend class TreePropertySheet;
  TreePropertySheet* m_sheet = nullptr;
  bool m_created = false;
};

class TreePropertySheet : public QDialog {
  Q_OBJECT
 public:
  explicit TreePropertySheet(const QString& caption, QWidget* parent = nullptr);
  ~TreePropertySheet() override;

  // Adds a page (not owned; it is handed back when the sheet goes).
  void AddPage(PropertyPage* page);
  int PageCount() const { return static_cast<int>(m_pages.size()); }
  PropertyPage* Page(int index) const;
  PropertyPage* ActivePage() const;
  bool SetActivePage(int index);
  bool SetActivePage(PropertyPage* page);

  // Translates a page's whole caption before it is split at "::" (default: unchanged).
  void SetCaptionTranslator(std::function<QString(const QString&)> translate);
  // The text shown when a group is selected instead of a page; "%s" stands for its name.
  void SetEmptyPageText(const QString& text);

  QTreeWidget* Tree() const { return m_tree; }
  QPushButton* OkButton() const { return m_ok; }
  QPushButton* CancelButton() const { return m_cancel; }

  // Builds the tree and shows the active page; exec() does this by itself.
  void BuildTree();
  // The size the pages ask for, within the screen; exec() does this by itself.
  void FitToScreen();
  int exec() override;

 public slots:
  void accept() override;
  void reject() override;

 private:
  void ShowItem(QTreeWidgetItem* item);
  void ShowPage(int index);
  void ScrollToTop();
  // No page built later may widen the sheet past the screen.
  void LimitPageWidth(const QScreen& screen);

  struct Entry {
    PropertyPage* page;
    QTreeWidgetItem* item = nullptr;
  };
  QList<Entry> m_pages;
  int m_active = 0;
  int m_shown = -1;
  bool m_built = false;
  std::function<QString(const QString&)> m_translate;
  QString m_emptyText;
  QTreeWidget* m_tree = nullptr;
  QLabel* m_captionBar = nullptr;
  QStackedWidget* m_stack = nullptr;
  QScrollArea* m_scroller = nullptr;
  QLabel* m_emptyPage = nullptr;
  QPushButton* m_ok = nullptr;
  QPushButton* m_cancel = nullptr;
};

}  // namespace plat::ui
