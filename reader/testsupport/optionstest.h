#pragma once
// What the options tests share: an empty store, language files made by the test, reading the
// store back, and a font dialog that answers with a given font.
#include <QFont>
#include <QString>
#include <optional>
#include <string>
#include <vector>

#include "dialogservice.h"
#include "languagetable.h"
#include "registry.h"
#include "regsettings.h"
#include "testenv.h"

namespace optionstest {

// Removes every key of both hives.
inline void WipeStore() {
  for (HKEY hive : {HKEY_CURRENT_USER, HKEY_CLASSES_ROOT}) {
    std::vector<std::string> keys;
    if (plat::registry::EnumKeys(hive, "", &keys) != ERROR_SUCCESS) continue;
    for (const std::string& key : keys) plat::registry::DeleteTree(hive, key);
  }
}

// A program folder of the test's own; ends with "/".
inline std::string ProgramFolder() { return testenv::MakeTempDir("program") + "/"; }

// Writes "<folder>Language/<id>.lng" from English/translation pairs.
inline void WriteLanguageFile(const std::string& folder, const std::string& title,
                              const std::vector<std::pair<std::string, std::string>>& pairs) {
  std::string text;
  for (const auto& [english, translation] : pairs) text += "|" + english + "||" + translation + "|\n";
  testenv::WriteFile(folder + "Language/" + title + ".lng", text);
}

inline std::string Read(HKEY hive, const std::string& key, const char* name = "") {
  return RegReadValue(key.c_str(), name, nullptr, nullptr, "", hive);
}

inline std::vector<std::string> SubKeys(HKEY hive, const std::string& key) {
  std::vector<std::string> names;
  plat::registry::EnumKeys(hive, key, &names);
  return names;
}

// The font dialog answers with one font while this lives.
class FontAnswer : public plat::ui::DialogService {
 public:
  explicit FontAnswer(QFont font) : m_font(std::move(font)) { plat::ui::SetDialogs(this); }
  ~FontAnswer() override { plat::ui::SetDialogs(nullptr); }
  std::optional<QFont> ChooseFont(QWidget*, const QFont&) override { return m_font; }

 private:
  QFont m_font;
};

// The interface language of the test's run; English again when it ends.
class InterfaceLanguage {
 public:
  InterfaceLanguage(const std::string& folder, const char* id) { LoadLanguageFileFrom(folder, id); }
  ~InterfaceLanguage() { UnloadLanguageFile(); }
};

}  // namespace optionstest
