#include "parlantoapp.h"

#include <QEventLoop>

#include "commandline.h"
#include "ipc.h"
#include "maindialog.h"
#include "openrequest.h"
#include "readerglue.h"

bool HandOverToRunningInstance(const std::vector<std::string>& arguments) {
  const plat::ipc::WindowHandle running = reader::ReadRunningHandle();
  if (running == 0 || !plat::ipc::IsWindow(running)) return true;

  if (arguments.empty()) {
    plat::ipc::SendMessageTimeout(running, WM_SHOW_MAIN_WINDOW, 0, 0, kHandOverTimeoutMs, nullptr);
    plat::ipc::SetForegroundWindow(running);
    return false;
  }
  const std::string path = CommandLinePath(arguments);
  if (path.empty()) return false;
  plat::ipc::SetForegroundWindow(running);
  const std::vector<std::uint8_t> record = MakeOpenDocumentRequest(path);
  plat::ipc::SendCopyData(running, 0, 0, std::string(record.begin(), record.end()), kHandOverTimeoutMs, nullptr);
  return false;
}

int CParlantoApp::InitInstance(const std::vector<std::string>& arguments) {
  if (!HandOverToRunningInstance(arguments)) return 0;

  CMainDialog dialog;
  QEventLoop loop;
  QObject::connect(&dialog, &CMainDialog::finished, &loop, &QEventLoop::quit);
  dialog.OnInitDialog(arguments);
  dialog.show();
  loop.exec();
  return 0;
}
