// The reading copy's painting of tag spans and reading colours: whatever the text holds, after
// its tags are painted and reading has coloured its way through it, every character shows the
// colour last painted over it, as a plain array of colours says.
#include <QApplication>
#include <QColor>
#include <QTextCharFormat>

#include <vector>

#include "controltags.h"
#include "fuzzsupport.h"
#include "readerrichedit.h"

namespace {

CReaderRichEdit* edit = nullptr;

// Colour 0 is "nothing painted".
QTextCharFormat Colour(int n) {
  QTextCharFormat f;
  f.setForeground(QColor::fromRgb(n * 40, 255 - n * 40, n));
  return f;
}

}  // namespace

extern "C" int LLVMFuzzerInitialize(int* argc, char*** argv) {
  fuzz::Init(argc, argv, fuzz::App::Gui);
  edit = new CReaderRichEdit;
  edit->resize(400, 300);
  edit->show();
  return 0;
}

extern "C" int LLVMFuzzerTestOneInput(const std::uint8_t* data, std::size_t size) {
  // Painting costs the square of the number of tags today: longer texts would only run into the
  // time budget of every input.
  const std::string bytes = fuzz::Expand(data, size, 2000).substr(0, 2000);
  edit->SetTextQuiet(QString::fromUtf8(bytes));
  // Positions are those of the control's own text, as the reading copy's are.
  const QString text = edit->toPlainText();
  const int n = std::min<int>(static_cast<int>(text.size()), edit->GetTextLength());
  std::vector<int> model(static_cast<std::size_t>(n), 0);
  auto paint = [&](int from, int to, int colour) {
    edit->SetRangeCharFormat(from, to, Colour(colour));
    for (int p = std::max(from, 0); p < std::min(to, n); ++p) model[static_cast<std::size_t>(p)] = colour;
  };

  // The tags first, then words read one after another with the text behind them, each time
  // painting the tags of what was read again, as reading does.
  const std::vector<TagSpan> tags = FindAllTags(text);
  for (const TagSpan& t : tags) paint(t.start, t.end, 1);
  const int words = 1 + (size > 0 ? data[size - 1] % 24 : 0);
  int read = 0;
  for (int w = 0; w < words && read < n; ++w) {
    const int start = read + static_cast<int>(data[w % std::max<std::size_t>(size, 1)] % 7) * (1 + n / 64);
    const int end = std::min(n, start + 1 + w % 5);
    paint(read, start, 2);
    for (const TagSpan& t : tags)
      if (t.end > read && t.start < start) paint(std::max(t.start, read), std::min(t.end, start), 1);
    paint(start, end, 3);
    read = end;
  }

  const int step = 1 + n / 4000;
  for (int p = 0; p < n; p += step) {
    const QTextCharFormat got = edit->CharFormatAt(p);
    const int want = model[static_cast<std::size_t>(p)];
    if (want == 0)
      fuzz::Check(!got.hasProperty(QTextFormat::ForegroundBrush), "a colour where none was painted",
                  std::to_string(p));
    else
      fuzz::Check(got.foreground().color() == Colour(want).foreground().color(), "another colour than painted",
                  std::to_string(p));
  }
  // A new text starts without colours.
  edit->SetTextQuiet(QString());
  return 0;
}
