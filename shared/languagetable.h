#pragma once
// Translation of the programs' English texts through a language file: "Language/<id>.lng" in the
// suite's folder, UTF-8, every text between two bars of its own, English and translation
// alternating (|Open||Ouvrir|). The global table serves Translate(); other languages are read
// into tables of their own, so the global one never changes behind the program's back.
// Needs no widgets; windows' captions, child texts and menus are translated by translatewidgets.h.
#include <cstddef>
#include <string>
#include <vector>

#include <QString>

class LanguageTable {
 public:
  static constexpr size_t kMaxPairs = 1024;

  LanguageTable() = default;
  // The texts point into the table's own buffer: a table is neither copied nor moved.
  LanguageTable(const LanguageTable&) = delete;
  LanguageTable& operator=(const LanguageTable&) = delete;

  // Loads "<suiteFolder>/Language/<idText>.lng" in place of what the table held. An empty id or
  // "1033" (the built-in English) loads nothing and succeeds; an id that is not all decimal
  // digits, or a file that cannot be read, fails and leaves the table empty.
  bool Load(const std::string& suiteFolder, const char* idText);
  // Empties the table and forgets its folder; returns whether a file was ever loaded into it.
  bool Unload();

  // The translation, or english itself when the table has none (null stays null).
  const char* Translate(const char* english) const;

  const std::string& Id() const { return id_; }
  const std::string& Folder() const { return folder_; }
  size_t Count() const { return keys_.size(); }

 private:
  std::string buffer_;
  std::vector<const char*> keys_;
  std::vector<const char*> values_;
  std::string id_;
  std::string folder_;
  bool everLoaded_ = false;
};

// The file of a language id in a suite folder: "Language/<id>.lng", or when there is none a name
// that differs from it only in case ("1031.LNG"). Empty, with a last error set, when neither is
// there. Every load and the language page's listing go through it, so they agree on names.
std::string LanguageFilePath(const std::string& suiteFolder, const std::string& idText);

// The program's table. Loaded on the UI thread at start; Translate only reads it.
LanguageTable& GlobalLanguageTable();

// Loads the language file from the program folder into the global table (1 / 0).
int LoadLanguageFile(const char* idText);
// The same from another suite folder.
int LoadLanguageFileFrom(const std::string& suiteFolder, const char* idText);
// The screen saver's loader: the folder is "General" "Main Path" of the settings when set, else
// the program folder.
int LoadSaverLanguageFile(const char* idText);
int UnloadLanguageFile();
// The id text of the loaded language file ("" for none). Only the tests call it, to show that
// nothing but a load changes which file the global table holds.
std::string GetLanguageFileId();

// Through the global table. A returned pointer stays valid until the next load.
const char* Translate(const char* english);
std::string Translate(const std::string& english);
QString Translate(const QString& english);

// The text in another language (a number such as 1031), read from a table of its own out of the
// folder the global table came from; the English text when that language has no file.
std::string TranslateInto(int languageId, const char* english);
