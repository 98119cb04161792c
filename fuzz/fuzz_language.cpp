// Language files: whatever the file holds, every pair it makes is found by its English text.
#include <sys/stat.h>

#include <map>
#include <set>

#include "fuzzsupport.h"
#include "languagetable.h"

extern "C" int LLVMFuzzerInitialize(int* argc, char*** argv) {
  fuzz::Init(argc, argv, fuzz::App::None);
  ::mkdir((fuzz::Scratch() + "/Language").c_str(), 0700);
  return 0;
}

extern "C" int LLVMFuzzerTestOneInput(const std::uint8_t* data, std::size_t size) {
  const std::string bytes = fuzz::Expand(data, size, 200000);
  fuzz::WriteScratch("Language/1031.lng", reinterpret_cast<const std::uint8_t*>(bytes.data()), bytes.size());
  LanguageTable table;
  if (!table.Load(fuzz::Scratch(), "1031")) return 0;
  fuzz::Check(table.Count() <= LanguageTable::kMaxPairs, "pair count");

  // The pairs as the file format defines them: texts between bars, English and translation.
  std::map<std::string, std::set<std::string>> pairs;
  std::vector<std::string> texts;
  std::size_t open = std::string::npos, made = 0;
  for (std::size_t i = 0; i < bytes.size() && made < LanguageTable::kMaxPairs; ++i) {
    if (bytes[i] != '|') continue;
    if (open == std::string::npos) {
      open = i;
      continue;
    }
    texts.push_back(bytes.substr(open + 1, i - open - 1));
    open = std::string::npos;
    if (texts.size() == 2) {
      ++made;
      // Texts are cut at a zero byte, as the table keeps them.
      auto cut = [](const std::string& t) { return t.substr(0, t.find('\0')); };
      const std::string english = cut(texts[0]), translation = cut(texts[1]);
      pairs[english].insert(translation.empty() ? english : translation);
      texts.clear();
    }
  }
  std::size_t checked = 0;
  for (const auto& [english, translations] : pairs) {
    if (++checked > 64) break;
    const char* got = table.Translate(english.c_str());
    fuzz::Check(got != nullptr && translations.count(got) == 1, "translation of", english);
  }
  return 0;
}
