#include "treesheet.h"

#include <QApplication>
#include <QComboBox>
#include <QHBoxLayout>
#include <QHeaderView>
#include <QKeyEvent>
#include <QLabel>
#include <QLayout>
#include <QPushButton>
#include <QScreen>
#include <QScrollArea>
#include <QScrollBar>
#include <QStackedWidget>
#include <QStyle>
#include <QTreeWidget>
#include <QVBoxLayout>

#include "dialogunits.h"

namespace plat::ui {

namespace {
constexpr int kPageRole = Qt::UserRole + 1;

// Holds the pages: as large as the largest page asks where the screen has room, and scrolling
// where it has not, so OK and Cancel stay on a small or scaled screen.
class PageScroller : public QScrollArea {
 public:
  explicit PageScroller(QWidget* parent) : QScrollArea(parent) {
    setWidgetResizable(true);
    setFrameShape(QFrame::NoFrame);
    // The sheet grows for the widest page it can hold; one wider than the screen allows shows
    // a scroll bar rather than running out of sight.
    setHorizontalScrollBarPolicy(Qt::ScrollBarAsNeeded);
  }
  // The most it may ask for: what the screen leaves beside the tree.
  void SetWidest(int widest) {
    m_widest = widest;
    updateGeometry();
  }
  QSize sizeHint() const override {
    const QSize inner = widget() ? widget()->sizeHint().expandedTo(widget()->minimumSize()) : QSize();
    return inner + QSize(2 * frameWidth(), 2 * frameWidth());
  }
  QSize minimumSizeHint() const override {
    const int pageWidth = widget() ? widget()->minimumSizeHint().expandedTo(widget()->minimumSize()).width() : 0;
    const int scrollBar = verticalScrollBar()->sizeHint().width();
    const int width = qMax(DluToPixelsX(font(), 120), pageWidth + scrollBar + 2 * frameWidth());
    return QSize(m_widest > 0 ? qMin(width, m_widest) : width, DluToPixelsY(font(), 60));
  }

 private:
  int m_widest = 0;
};

class EnterSwallower : public QObject {
 public:
  using QObject::QObject;
  bool eventFilter(QObject*, QEvent* event) override {
    if (event->type() != QEvent::KeyPress) return false;
    const int key = static_cast<QKeyEvent*>(event)->key();
    return key == Qt::Key_Return || key == Qt::Key_Enter;
  }
};
}  // namespace

// ---- PropertyPage ---------------------------------------------------------------------------

PropertyPage::PropertyPage(QWidget* parent) : QDialog(parent) { setFont(DialogFont()); }

void PropertyPage::EnsureCreated() {
  if (m_created) return;
  m_created = true;
  OnInitDialog();
  // Never less than its controls need, or they would be drawn over each other. Alone, a size
  // given in dialog units is the least the page gets too; in a sheet the sheet gives the page
  // its room, the whole screen's width where it must.
  // A list box may be narrower than its longest item (its list shows them whole when it opens),
  // so that a long voice or language name does not widen the page.
  for (QComboBox* box : findChildren<QComboBox*>()) {
    if (box->sizeAdjustPolicy() != QComboBox::AdjustToContentsOnFirstShow) continue;
    box->setSizeAdjustPolicy(QComboBox::AdjustToMinimumContentsLengthWithIcon);
    box->setMinimumContentsLength(16);
  }
  if (QLayout* own = layout()) {
    // Measured afresh: a control the page hid while it was built (a button of the dialog alone)
    // would otherwise still count.
    own->invalidate();
    own->activate();
    setMinimumSize(InSheet() ? own->totalMinimumSize() : minimumSize().expandedTo(own->totalMinimumSize()));
  }
}

int PropertyPage::RunModal() {
  m_sheet = nullptr;
  EnsureCreated();
  return exec();
}

void PropertyPage::done(int result) {
  if (InSheet()) return;
  QDialog::done(result);
}

void PropertyPage::SwallowEnterKey() {
  auto* filter = new EnterSwallower(this);
  installEventFilter(filter);
  for (QWidget* child : findChildren<QWidget*>()) child->installEventFilter(filter);
}

void PropertyPage::keyPressEvent(QKeyEvent* event) {
  // Escape inside a sheet cancels the sheet, not the page.
  if (InSheet() && event->key() == Qt::Key_Escape && event->modifiers() == Qt::NoModifier) {
    m_sheet->reject();
    return;
  }
  QDialog::keyPressEvent(event);
}

void PropertyPage::showEvent(QShowEvent* event) {
  EnsureCreated();
  QDialog::showEvent(event);
}

// ---- TreePropertySheet ----------------------------------------------------------------------

TreePropertySheet::TreePropertySheet(const QString& caption, QWidget* parent)
    : QDialog(parent), m_emptyText(QStringLiteral("Please select a child item of '%s'.")) {
  setWindowTitle(caption);
  setFont(DialogFont());
  m_tree = new QTreeWidget(this);
  m_tree->setHeaderHidden(true);
  m_tree->setColumnCount(1);
  m_tree->setMinimumWidth(DluToPixelsX(font(), 80));

  m_captionBar = new QLabel(this);
  QFont bold = m_captionBar->font();
  bold.setBold(true);
  bold.setPointSize(bold.pointSize() + 2);
  m_captionBar->setFont(bold);
  m_captionBar->setAutoFillBackground(true);
  QPalette pal = m_captionBar->palette();
  pal.setColor(QPalette::Window, pal.color(QPalette::Highlight));
  pal.setColor(QPalette::WindowText, pal.color(QPalette::HighlightedText));
  m_captionBar->setPalette(pal);
  m_captionBar->setContentsMargins(6, 3, 6, 3);

  m_stack = new QStackedWidget(this);
  m_emptyPage = new QLabel(this);
  m_emptyPage->setAlignment(Qt::AlignCenter);
  m_emptyPage->setWordWrap(true);
  m_stack->addWidget(m_emptyPage);

  m_ok = new QPushButton(QStringLiteral("OK"), this);
  m_cancel = new QPushButton(QStringLiteral("Cancel"), this);
  m_ok->setDefault(true);
  connect(m_ok, &QPushButton::clicked, this, &TreePropertySheet::accept);
  connect(m_cancel, &QPushButton::clicked, this, &TreePropertySheet::reject);

  auto* pages = new PageScroller(this);
  m_scroller = pages;
  pages->setWidget(m_stack);
  auto* right = new QVBoxLayout;
  right->addWidget(m_captionBar);
  right->addWidget(pages, 1);
  auto* top = new QHBoxLayout;
  top->addWidget(m_tree);
  top->addLayout(right, 1);
  auto* buttons = new QHBoxLayout;
  buttons->addStretch(1);
  buttons->addWidget(m_ok);
  buttons->addWidget(m_cancel);
  auto* all = new QVBoxLayout(this);
  all->addLayout(top, 1);
  all->addLayout(buttons);

  connect(m_tree, &QTreeWidget::currentItemChanged, this,
          [this](QTreeWidgetItem* item, QTreeWidgetItem*) { ShowItem(item); });
}

TreePropertySheet::~TreePropertySheet() {
  // The pages belong to the caller: hand them back before the widget tree is torn down.
  for (Entry& e : m_pages) {
    if (e.page) {
      e.page->hide();
      e.page->setParent(nullptr, Qt::Dialog);
      e.page->m_sheet = nullptr;
    }
  }
}

void TreePropertySheet::AddPage(PropertyPage* page) {
  if (!page) return;
  page->m_sheet = this;
  m_stack->addWidget(page);  // reparents; the page now draws as a child
  m_pages.append(Entry{page});
  m_built = false;
}

PropertyPage* TreePropertySheet::Page(int index) const {
  return index >= 0 && index < m_pages.size() ? m_pages[index].page : nullptr;
}

PropertyPage* TreePropertySheet::ActivePage() const { return Page(m_shown >= 0 ? m_shown : m_active); }

bool TreePropertySheet::SetActivePage(int index) {
  if (index < 0 || index >= m_pages.size()) return false;
  m_active = index;
  if (m_built && m_pages[index].item) m_tree->setCurrentItem(m_pages[index].item);
  return true;
}

bool TreePropertySheet::SetActivePage(PropertyPage* page) {
  for (int i = 0; i < m_pages.size(); ++i)
    if (m_pages[i].page == page) return SetActivePage(i);
  return false;
}

void TreePropertySheet::SetCaptionTranslator(std::function<QString(const QString&)> translate) {
  m_translate = std::move(translate);
}

void TreePropertySheet::SetEmptyPageText(const QString& text) { m_emptyText = text; }

void TreePropertySheet::BuildTree() {
  const QSignalBlocker block(m_tree);
  m_tree->clear();
  const QIcon groupIcon = style()->standardIcon(QStyle::SP_DirIcon);
  const QIcon pageIcon = style()->standardIcon(QStyle::SP_FileIcon);
  for (int i = 0; i < m_pages.size(); ++i) {
    const QString caption = m_translate ? m_translate(m_pages[i].page->windowTitle())
                                        : m_pages[i].page->windowTitle();
    const QStringList path = caption.split(QStringLiteral("::"));
    QTreeWidgetItem* parent = nullptr;
    for (int level = 0; level < path.size(); ++level) {
      const bool leaf = level == path.size() - 1;
      QTreeWidgetItem* node = nullptr;
      if (!leaf) {  // groups of equal name under one parent are shared
        const int count = parent ? parent->childCount() : m_tree->topLevelItemCount();
        for (int c = 0; c < count && !node; ++c) {
          QTreeWidgetItem* it = parent ? parent->child(c) : m_tree->topLevelItem(c);
          if (it->text(0) == path[level] && it->data(0, kPageRole).toInt() < 0) node = it;
        }
      }
      if (!node) {
        node = parent ? new QTreeWidgetItem(parent) : new QTreeWidgetItem(m_tree);
        node->setText(0, path[level]);
        node->setData(0, kPageRole, leaf ? i : -1);
        node->setIcon(0, leaf ? pageIcon : groupIcon);
      }
      parent = node;
    }
    m_pages[i].item = parent;
  }
  m_tree->expandAll();
  // Wide enough for the longest caption, within reason.
  m_tree->resizeColumnToContents(0);
  const int wanted = m_tree->columnWidth(0) + 2 * m_tree->frameWidth() + 12;
  m_tree->setFixedWidth(qBound(DluToPixelsX(font(), 80), wanted, DluToPixelsX(font(), 160)));
  m_built = true;
  m_shown = -1;
  if (!m_pages.isEmpty()) {
    m_tree->setCurrentItem(m_pages[qBound(0, m_active, int(m_pages.size()) - 1)].item);
    ShowItem(m_tree->currentItem());
  }
}

void TreePropertySheet::ShowItem(QTreeWidgetItem* item) {
  if (!item) return;
  const int index = item->data(0, kPageRole).toInt();
  if (index >= 0) {
    ShowPage(index);
    return;
  }
  if (m_shown >= 0 && m_pages[m_shown].page->IsCreated()) m_pages[m_shown].page->OnShowPage(false);
  m_shown = -1;
  QString text = m_emptyText;
  text.replace(QStringLiteral("%s"), item->text(0));
  m_emptyPage->setText(text);
  m_captionBar->setText(item->text(0));
  m_stack->setCurrentWidget(m_emptyPage);
  ScrollToTop();
}

void TreePropertySheet::ShowPage(int index) {
  if (index == m_shown) return;
  if (m_shown >= 0 && m_pages[m_shown].page->IsCreated()) m_pages[m_shown].page->OnShowPage(false);
  m_shown = index;
  m_active = index;
  PropertyPage* page = m_pages[index].page;
  const bool first = !page->IsCreated();
  page->EnsureCreated();
  // A page built only now may ask for more room than the sheet was given: the sheet grows for
  // it, within the screen, instead of the page reaching past the sheet's edge.
  if (first) {
    if (isVisible() && screen())
      LimitPageWidth(*screen());
    else
      m_scroller->updateGeometry();
  }
  m_stack->setCurrentWidget(page);
  ScrollToTop();
  m_captionBar->setText(m_pages[index].item ? m_pages[index].item->text(0) : page->windowTitle());
  if (!first) page->OnShowPage(true);
}

void TreePropertySheet::ScrollToTop() {
  // The pages share one scroller: each opens at its top, not where the one before was left.
  // (Where text runs right to left the scroller mirrors the value itself.)
  for (QScrollBar* bar : {m_scroller->verticalScrollBar(), m_scroller->horizontalScrollBar()}) bar->setValue(bar->minimum());
}

int TreePropertySheet::exec() {
  if (!m_built) BuildTree();
  FitToScreen();
  return QDialog::exec();
}

void TreePropertySheet::FitToScreen() {
  const QScreen* screen = parentWidget() ? parentWidget()->screen() : this->screen();
  if (!screen) return;
  // Room for the window's frame and title bar besides the screen's panels.
  const QSize room = screen->availableGeometry().size() - QSize(16, 48);
  LimitPageWidth(*screen);
  resize(sizeHint().expandedTo(minimumSizeHint()).boundedTo(room));
}

void TreePropertySheet::LimitPageWidth(const QScreen& screen) {
  // The window's frame is known once it is shown.
  const int frame = frameGeometry().width() - width();
  auto* pages = static_cast<PageScroller*>(m_scroller);
  pages->updateGeometry();
  layout()->activate();
  const int besidePages = minimumSizeHint().width() - pages->minimumSizeHint().width();
  pages->SetWidest(screen.availableGeometry().width() - frame - besidePages);
  layout()->activate();
}

void TreePropertySheet::accept() {
  for (Entry& e : m_pages)
    if (e.page->IsCreated() && e.page->IsModified()) e.page->OnOK();
  QDialog::accept();
}

void TreePropertySheet::reject() {
  for (Entry& e : m_pages)
    if (e.page->IsCreated()) e.page->OnCancel();
  QDialog::reject();
}

}  // namespace plat::ui
