// Documents: whatever a file holds, loading it into the editor and saving it unchanged gives back
// the same bytes, or it is refused whole.
#include <QTextEdit>

#include "documentfile.h"
#include "fuzzsupport.h"

extern "C" int LLVMFuzzerInitialize(int* argc, char*** argv) {
  fuzz::Init(argc, argv, fuzz::App::Gui);
  return 0;
}

extern "C" int LLVMFuzzerTestOneInput(const std::uint8_t* data, std::size_t size) {
  const std::string bytes = fuzz::Expand(data, size, 20000);
  const std::string path =
      fuzz::WriteScratch("doc.txt", reinterpret_cast<const std::uint8_t*>(bytes.data()), bytes.size());
  QString text;
  DocumentEncoding encoding;
  if (!ReadDocumentFile(QString::fromStdString(path), text, encoding)) {
    fuzz::Check(bytes.find('\0') != std::string::npos, "a document without a zero byte was refused");
    return 0;
  }
  static QTextEdit* editor = new QTextEdit;
  editor->setPlainText(text);
  MarkLineEnds(*editor->document(), text);
  const QByteArray saved = EncodeDocumentText(DocumentFileText(*editor->document(), encoding), encoding);
  fuzz::Check(saved.toStdString() == bytes, "an unchanged document saved back other bytes");

  // Names made from the text as if it were a path.
  const QString asPath = QStringLiteral("/docs/") + text.left(300);
  ComposeWindowTitle(asPath);
  const QString proposed = ProposeSaveName(asPath, true);
  fuzz::Check(proposed.startsWith(QStringLiteral("/docs")), "proposed name left its folder");
  const std::vector<ExportType> types = ParseExportTypes(text.left(2000));
  fuzz::Check(types.size() <= 20, "type count");
  InitialTypeIndex(text.left(300), types);
  NameForType(text.left(300), QStringLiteral(".tmf"));
  RewriteAudioPaths(text, QStringLiteral("/docs/"), QStringLiteral("/docs/sub/"));
  return 0;
}
