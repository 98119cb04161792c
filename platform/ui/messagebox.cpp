#include "messagebox.h"

#include <QApplication>
#include <QMessageBox>
#include <QPushButton>

#include <cstdio>

namespace plat::ui {
namespace {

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
  size_t index = (type & MB_DEFMASK) >> 8;
  return index < buttons.size() ? buttons[index] : buttons.front();
}

int MessageBox(QWidget* owner, const QString& text, const QString& caption, std::uint32_t type) {
  if (Hook()) return Hook()(MessageBoxCall{owner, text, caption, type});
  if (!qobject_cast<QApplication*>(QCoreApplication::instance())) {
    std::fprintf(stderr, "%s: %s\n", caption.toLocal8Bit().constData(), text.toLocal8Bit().constData());
    return MessageBoxDefault(type);
  }

  QMessageBox box(owner);
  box.setWindowTitle(caption);
  box.setText(text);
  box.setIcon(IconOf(type));
  if (type & (MB_TOPMOST | MB_SYSTEMMODAL))
    box.setWindowFlag(Qt::WindowStaysOnTopHint, true);
  std::vector<std::pair<QPushButton*, int>> buttons;
  for (int id : MessageBoxButtons(type)) buttons.emplace_back(AddButton(box, id), id);
  const int def = MessageBoxDefault(type);
  for (auto& [button, id] : buttons) {
    if (id == def) box.setDefaultButton(button);
    if (id == IDCANCEL || (buttons.size() == 1)) box.setEscapeButton(button);
  }
  if (type & MB_SETFOREGROUND) {
    box.show();
    box.raise();
    box.activateWindow();
  }
  box.exec();
  for (auto& [button, id] : buttons)
    if (box.clickedButton() == button) return id;
  return IDCANCEL;
}

void SetMessageBoxHook(MessageBoxHook hook) { Hook() = std::move(hook); }

ScriptedMessageBoxes::ScriptedMessageBoxes(std::initializer_list<int> answers) : answers_(answers) {
  SetMessageBoxHook([this](const MessageBoxCall& call) {
    calls.push_back(call);
    return next_ < answers_.size() ? answers_[next_++] : MessageBoxDefault(call.type);
  });
}

ScriptedMessageBoxes::~ScriptedMessageBoxes() { SetMessageBoxHook({}); }

}  // namespace plat::ui
