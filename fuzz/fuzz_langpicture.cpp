// A language's picture (Language/<id>.bmp beside its language file): whatever the file holds, the
// language page shows its row, with a picture of the list's size or none.
#include <sys/stat.h>

#include <QIcon>
#include <QTreeWidget>

#include "fuzzsupport.h"
#include "langdlg.h"
#include "settings.h"

namespace {
CSettings* settings = nullptr;
}

extern "C" int LLVMFuzzerInitialize(int* argc, char*** argv) {
  fuzz::Init(argc, argv, fuzz::App::Gui);
  ::mkdir((fuzz::Scratch() + "/Language").c_str(), 0700);
  const std::string language = "|~LANGUAGEVERSION|1.0|\n";
  fuzz::WriteScratch("Language/1031.lng", reinterpret_cast<const std::uint8_t*>(language.data()), language.size());
  settings = new CSettings;
  settings->programFolder = fuzz::Scratch() + "/";
  return 0;
}

extern "C" int LLVMFuzzerTestOneInput(const std::uint8_t* data, std::size_t size) {
  fuzz::WriteScratch("Language/1031.bmp", data, size);
  CLangDlg page(*settings);
  page.SetStandAlone(true);
  page.EnsureCreated();
  const QTreeWidget* list = page.List();
  fuzz::Check(list->topLevelItemCount() == 2, "language rows");
  for (int row = 0; row < 2; ++row) {
    const QIcon icon = list->topLevelItem(row)->icon(0);
    if (icon.isNull()) continue;
    const QSize shown = icon.pixmap(list->iconSize()).size();
    fuzz::Check(shown.width() <= list->iconSize().width() && shown.height() <= list->iconSize().height(),
                "a picture larger than the list's");
  }
  return 0;
}
