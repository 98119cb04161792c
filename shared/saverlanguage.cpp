// The screen saver's language file loader, apart from the table so that code that only translates
// texts does not bring the settings store along.
#include "files.h"
#include "languagetable.h"
#include "regsettings.h"

int LoadSaverLanguageFile(const char* idText) {
  std::string folder = RegReadValue("General", "Main Path");
  if (folder.size() > 260) folder.clear();
  while (folder.size() > 1 && folder.back() == '/') folder.pop_back();
  return LoadLanguageFileFrom(folder.empty() ? plat::files::ProgramFolder() : folder, idText);
}
