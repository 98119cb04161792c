// The screen saver's stored file list and the files it names: whatever the store holds, the count
// stays within its bounds, the settings dialog lists each named file once and nothing else, and
// every listed file is read whole, or refused without waiting when it is no file.
#include <sys/stat.h>
#include <unistd.h>

#include <QListWidget>

#include <algorithm>
#include <filesystem>
#include <map>
#include <vector>

#include "fuzzsupport.h"
#include "murmorasettings.h"
#include "registry.h"
#include "saversettingsdlg.h"
#include "textfile.h"

extern "C" int LLVMFuzzerInitialize(int* argc, char*** argv) {
  fuzz::Init(argc, argv, fuzz::App::Gui);
  return 0;
}

extern "C" int LLVMFuzzerTestOneInput(const std::uint8_t* data, std::size_t size) {
  // Records separated by zero bytes: the stored count, then the entries File1, File2, ... An entry
  // starting with "f" names a file of the harness holding the rest, "p" a pipe, "d" a folder; any
  // other entry is stored as it stands.
  const std::string text(reinterpret_cast<const char*>(data), size);
  std::vector<std::string> records;
  for (std::size_t from = 0; from <= text.size() && records.size() < 17;) {
    const std::size_t zero = std::min(text.find('\0', from), text.size());
    records.push_back(text.substr(from, zero - from));
    from = zero + 1;
  }
  const std::string folder = fuzz::Scratch() + "/list";
  std::filesystem::remove_all(folder);
  ::mkdir(folder.c_str(), 0700);
  plat::registry::DeleteTree(HKEY_CURRENT_USER, "Murmora");
  plat::registry::SetValue(HKEY_CURRENT_USER, murmora::kFileListKey, "Count", REG_SZ, records[0]);
  std::map<std::string, std::string> files;  // path -> bytes, for the regular files made here
  std::map<std::string, TextFileResult> others;
  for (std::size_t n = 1; n < records.size(); ++n) {
    const std::string& r = records[n];
    std::string path = r;
    const std::string made = folder + "/" + std::to_string(n);
    if (!r.empty() && r[0] == 'f') {
      path = made + ".txt";
      files[path] = r.substr(1);
      fuzz::WriteScratch("list/" + std::to_string(n) + ".txt", reinterpret_cast<const std::uint8_t*>(r.data() + 1),
                         r.size() - 1);
    } else if (!r.empty() && r[0] == 'p') {
      path = made + ".pipe";
      ::mkfifo(path.c_str(), 0600);
      others[path] = TextFileResult::NotAFile;
    } else if (!r.empty() && r[0] == 'd') {
      path = made;
      ::mkdir(path.c_str(), 0700);
      others[path] = TextFileResult::NotAFile;
    }
    plat::registry::SetValue(HKEY_CURRENT_USER, murmora::kFileListKey, "File" + std::to_string(n), REG_SZ, path);
  }

  const int count = murmora::FileCount();
  fuzz::Check(count >= 0 && count <= murmora::kMaxFiles, "file count out of bounds", std::to_string(count));

  // The dialog lists every stored, non-empty entry up to the count, once.
  static murmora::CSettings settings;
  CSaverSettingsDlg dialog(settings);
  dialog.OnInitDialog();
  QStringList listed;
  for (int i = 0; i < dialog.FileList()->count(); ++i) listed.push_back(dialog.FileList()->item(i)->text());
  // Entries past the ones stored here are missing and read as empty, so the dialog has no more.
  QStringList expected;
  for (int n = 1; n <= std::min<int>(count, static_cast<int>(records.size()) - 1); ++n) {
    const QString path = QString::fromStdString(murmora::FilePath(n));
    if (!path.isEmpty() && !expected.contains(path)) expected.push_back(path);
  }
  // In the dialog's own order.
  fuzz::Check(listed.size() == expected.size(), "the dialog lists other files than stored",
              std::to_string(listed.size()) + " listed, " + std::to_string(expected.size()) + " stored");
  for (const QString& path : expected)
    fuzz::Check(listed.count(path) == 1, "a stored file listed other than once", path.toStdString());

  // Each file the list names as the saver reads it.
  for (int n = 1; n <= std::min(count, 16); ++n) {
    const std::string path = murmora::FilePath(n);
    QString read;
    const TextFileResult result = ReadTextFile(QString::fromStdString(path), &read);
    if (auto f = files.find(path); f != files.end()) {
      // The whole file, decoded as its bytes say, without zeros.
      fuzz::Check(result == TextFileResult::Read && read == DecodeText(QByteArray::fromStdString(f->second)) &&
                      !read.contains(QChar(u'\0')),
                  "a listed file read otherwise", path);
    } else if (auto o = others.find(path); o != others.end()) {
      fuzz::Check(result == o->second, "a pipe or folder was not refused", path);
    }
  }
  return 0;
}
