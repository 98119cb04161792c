/*
 * Builds a QMessageBox from a platform flag word: the type bits choose the buttons, the icon bits
 * the icon, the default bits the default button, and the pressed button is mapped back to its id.
 * A process-wide hook, set by ScriptedMessageBoxes, answers in place of any box. Without a
 * QApplication the text goes to stderr and the default button answers. Long unbroken runs in the
 * text get zero-width spaces so they can wrap.
 */
#include "messagebox.h"

#include <QApplication>
#include <QMessageBox>
#include <QPushButton>

#include <cstdio>

namespace plat::ui {
namespace {

// A function-local static, so the hook exists from its first use.
MessageBoxHook& Hook() {
  static MessageBoxHook hook;
  return hook;
}

QMessageBox::Icon IconOf(std::uint32_t type) {
  switch (type & MB_ICONMASK) {
    case MB_ICONHAND: return QMessageBox::Critical;
    case MB_ICONQUESTION: return QMessageBox::Question;
    case MB_ICONEXCLAMATION: return QMessageBox::Warning;
    case MB_ICONASTERISK: return QMessageBox::Information;
    default: return QMessageBox::NoIcon;
  }
}

// Qt's box grows to the width of a small screen for a line it cannot break, such as a long path,
// and cuts it there. Such a line may break after each separator and, in a run too long for any
// line, anywhere: a zero-width space marks the places.
constexpr QChar kBreak(0x200B);

// A 40-character path gets a break after each separator (except its last character); "open" or any
// run of 30 or fewer characters is copied unchanged. Blanks are copied one at a time.
QString Breakable(const QString& text) {
  constexpr qsizetype kLongRun = 30;  // characters with no blank: more than a short line holds
  QString out;
  out.reserve(text.size() + text.size() / 8);
  for (qsizetype i = 0; i < text.size();) {
    qsizetype end = i;
    while (end < text.size() && !text[end].isSpace()) ++end;
    if (end == i) {
      out += text[i++];
      continue;
    }
    // A word of a sentence stays whole; only a long run is given places to break.
    const QStringView run = QStringView(text).mid(i, end - i);
    qsizetype since = 0;
    for (qsizetype k = 0; k < run.size(); ++k) {
      const QChar c = run[k];
      out += c;
      ++since;
      // No break after a high surrogate, so a pair is never split; none after a run's last
      // character, where the blank or the text's end already allows one.
      if (run.size() <= kLongRun || k + 1 == run.size() || c.isHighSurrogate()) continue;
      // since counts characters since the last break, so a 70-character run with no separator gets
      // a break after the 30th and 60th.
      if (c == u'/' || c == u'\\' || c == u'_' || c == u'-' || c == u'.' || since >= kLongRun) {
        out += kBreak;
        since = 0;
      }
    }
    i = end;
  }
  return out;
}

// Qt has no standard Try Again or Continue button, so those are text buttons with the accept role.
// An unknown id gives nullptr.
QPushButton* AddButton(QMessageBox& box, int id) {
  switch (id) {
    case IDOK: return box.addButton(QMessageBox::Ok);
    case IDCANCEL: return box.addButton(QMessageBox::Cancel);
    case IDABORT: return box.addButton(QMessageBox::Abort);
    case IDRETRY: return box.addButton(QMessageBox::Retry);
    case IDIGNORE: return box.addButton(QMessageBox::Ignore);
    case IDYES: return box.addButton(QMessageBox::Yes);
    case IDNO: return box.addButton(QMessageBox::No);
    case IDTRYAGAIN: return box.addButton(QMessageBox::tr("&Try Again"), QMessageBox::AcceptRole);
    case IDCONTINUE: return box.addButton(QMessageBox::tr("&Continue"), QMessageBox::AcceptRole);
    default: return nullptr;
  }
}

}  // namespace

std::vector<int> MessageBoxButtons(std::uint32_t type) {
  switch (type & MB_TYPEMASK) {
    case MB_OKCANCEL: return {IDOK, IDCANCEL};
    case MB_ABORTRETRYIGNORE: return {IDABORT, IDRETRY, IDIGNORE};
    case MB_YESNOCANCEL: return {IDYES, IDNO, IDCANCEL};
    case MB_YESNO: return {IDYES, IDNO};
    case MB_RETRYCANCEL: return {IDRETRY, IDCANCEL};
    case MB_CANCELTRYCONTINUE: return {IDCANCEL, IDTRYAGAIN, IDCONTINUE};
    default: return {IDOK};
  }
}

int MessageBoxDefault(std::uint32_t type) {
  std::vector<int> buttons = MessageBoxButtons(type);
  // The shifted field is the default button's index: 1 with MB_YESNO picks IDNO, while 2, past its
  // two buttons, falls back to IDYES.
  size_t index = (type & MB_DEFMASK) >> 8;
  return index < buttons.size() ? buttons[index] : buttons.front();
}

int MessageBox(QWidget* owner, const QString& text, const QString& caption, std::uint32_t type) {
  // The hook comes first, so a scripted test never reaches stderr or a real box.
  if (Hook()) return Hook()(MessageBoxCall{owner, text, caption, type});
  if (!qobject_cast<QApplication*>(QCoreApplication::instance())) {
    std::fprintf(stderr, "%s: %s\n", caption.toLocal8Bit().constData(), text.toLocal8Bit().constData());
    return MessageBoxDefault(type);
  }

  QMessageBox box(owner);
  box.setWindowTitle(caption);
  box.setText(Breakable(text));
  box.setIcon(IconOf(type));
  if (type & (MB_TOPMOST | MB_SYSTEMMODAL))
    box.setWindowFlag(Qt::WindowStaysOnTopHint, true);
  std::vector<std::pair<QPushButton*, int>> buttons;
  for (int id : MessageBoxButtons(type)) buttons.emplace_back(AddButton(box, id), id);
  const int def = MessageBoxDefault(type);
  for (auto& [button, id] : buttons) {
    if (id == def) box.setDefaultButton(button);
    // Escape answers Cancel, or the only button (IDOK for a lone OK). Yes/No without Cancel gets
    // no escape button.
    if (id == IDCANCEL || (buttons.size() == 1)) box.setEscapeButton(button);
  }
  // Shown and raised before exec, so the box comes to the front instead of opening behind other
  // windows.
  if (type & MB_SETFOREGROUND) {
    box.show();
    box.raise();
    box.activateWindow();
  }
  box.exec();
  for (auto& [button, id] : buttons)
    if (box.clickedButton() == button) return id;
  // Reached when no listed button was clicked, for example when the box was closed from its title
  // bar.
  return IDCANCEL;
}

void SetMessageBoxHook(MessageBoxHook hook) { Hook() = std::move(hook); }

// The hook captures this, so the object must outlive every box asked while it is installed.
// Answers past the list fall back to each box's default.
ScriptedMessageBoxes::ScriptedMessageBoxes(std::initializer_list<int> answers) : answers_(answers) {
  SetMessageBoxHook([this](const MessageBoxCall& call) {
    calls.push_back(call);
    return next_ < answers_.size() ? answers_[next_++] : MessageBoxDefault(call.type);
  });
}

// Clearing the hook puts the real boxes back.
ScriptedMessageBoxes::~ScriptedMessageBoxes() { SetMessageBoxHook({}); }

}  // namespace plat::ui
