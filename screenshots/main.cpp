// Renders every dialog and control of the suite to PNG files, for people to look at:
//   render_screenshots [--fit WIDTHxHEIGHT] FOLDER [NAME...]
// (scripts/screenshots.sh builds it and runs it). With names, only those entries are rendered.
// With --fit, every window rendered must fit a screen of that many device pixels, at its size
// and at its smallest, with no control squeezed or lying over another and nothing scrolling
// sideways, and the run fails when one does not (a test runs it at 150% on 1024 x 768).
#include <QApplication>
#include <QDialog>
#include <QAbstractButton>
#include <QComboBox>
#include <QDir>
#include <QGroupBox>
#include <QLabel>
#include <QLayout>
#include <QScrollArea>
#include <QScrollBar>
#include <QTemporaryDir>
#include <QScreen>
#include <QSize>
#include <QTimer>
#include <QWidget>

#include <cstdio>
#include <cstdlib>
#include <cstring>

#include "readersettings.h"
#include "settings.h"
#include "shots.h"
#include "speechengine.h"

namespace {

struct Shot {
  const char* name;
  void (*render)();
};

// Every picture the renderer makes. To add a dialog or control: write a function in a .cpp of
// this folder that builds it (with sample content) and hands it to shots::Save, or opens it
// inside shots::SaveModal when it runs its own loop; declare the function in shots.h and add a
// line here.
const Shot kShots[] = {
    {"main_window", RenderMainWindow},
    {"reading_copy", RenderReadingCopy},
    {"editor_and_preview_box", RenderEditorAndPreviewBox},
    {"status_bar", RenderStatusBar},
    {"colour_buttons", RenderColourButtons},
    {"tree_sheet", RenderTreeSheet},
    {"transparent_picture", RenderTransparentPicture},
    {"warning_dialog", RenderWarningDialog},
    {"text_labels", RenderTextLabels},
    {"message_box", RenderMessageBox},
    {"output_settings", RenderOutputSettings},
    {"file_export_dialog", RenderFileExportDialog},
    {"printed_page", RenderPrintedPage},
    {"sonrafel", RenderSonrafel},
    {"dravelin", RenderDravelin},
    {"glimra", RenderWordBar},
    {"voice_options", RenderVoiceOptions},
    {"about_box", RenderAboutBox},
    {"build_audio_dialog", RenderBuildAudioDialog},
    {"dubbing_scheme_dialog", RenderDubbingSchemeDialog},
    {"mp3_compress_dialog", RenderMp3CompressDialog},
    {"find_replace_dialogs", RenderFindReplaceDialogs},
    {"full_screen_title_bar", RenderFullScreenTitleBar},
    {"murmora", RenderSaverWindow},
    {"saver_dialogs", RenderSaverDialogs},
    {"voice_settings", RenderVoiceSettings},
    {"insert_tags", RenderInsertTags},
    {"converting", RenderConvertDialog},
    {"options_sheet", RenderOptionsSheet},
    {"options_alone", RenderOptionsAlone},
};

QString g_folder;
int g_failures = 0;
QSize g_screen;  // --fit: the screen in device pixels

bool Shown(const QWidget* w) { return w->isVisible() && !w->isWindow(); }

// Inside the window: no scroll area scrolls sideways (long texts wrap instead), no control is
// squeezed below the least it needs, and no two controls of one layout lie over each other.
void CheckLayout(QWidget* window, const QString& name) {
  const auto fail = [&](const QString& what) {
    std::fprintf(stderr, "%s: %s\n", qPrintable(name), qPrintable(what));
    ++g_failures;
  };
  const auto label = [](const QWidget* w) {
    QString text = w->metaObject()->className();
    if (!w->objectName().isEmpty()) text += " " + w->objectName();
    if (auto* button = qobject_cast<const QAbstractButton*>(w)) text += " \"" + button->text() + "\"";
    if (auto* l = qobject_cast<const QLabel*>(w)) text += " \"" + l->text().left(30) + "\"";
    if (auto* box = qobject_cast<const QGroupBox*>(w)) text += " \"" + box->title() + "\"";
    return text;
  };
  for (QScrollArea* area : window->findChildren<QScrollArea*>()) {
    if (!area->isVisible() || area->window() != window) continue;
    if (area->horizontalScrollBar()->maximum() > 0 || (area->widget() && area->widget()->width() > area->viewport()->width()))
      fail(QStringLiteral("%1 scrolls sideways (%2 wide in %3)")
               .arg(label(area))
               .arg(area->widget() ? area->widget()->width() : 0)
               .arg(area->viewport()->width()));
  }
  QList<QWidget*> parents = window->findChildren<QWidget*>();
  parents << window;
  for (QWidget* parent : parents) {
    if (parent != window && (!Shown(parent) || parent->window() != window)) continue;
    QLayout* layout = parent->layout();
    if (!layout) continue;
    QList<QWidget*> laidOut;
    for (QWidget* child : parent->findChildren<QWidget*>(Qt::FindDirectChildrenOnly))
      if (Shown(child) && layout->indexOf(child) >= 0) laidOut << child;
    // Nested layouts hold widgets of the same parent too.
    for (QWidget* child : parent->findChildren<QWidget*>(Qt::FindDirectChildrenOnly))
      if (Shown(child) && !laidOut.contains(child) && child->parentWidget()->layout() && layout->indexOf(child) < 0) {
        bool inLayout = false;
        for (QLayout* sub : layout->findChildren<QLayout*>())
          inLayout = inLayout || sub->indexOf(child) >= 0;
        if (inLayout) laidOut << child;
      }
    for (QWidget* child : laidOut) {
      // A size fixed on purpose, and a list box that shows the rest of its text when it opens.
      if (child->minimumSize() == child->maximumSize() || child->maximumHeight() == child->height() ||
          qobject_cast<QComboBox*>(child))
        continue;
      QSize need = child->minimumSizeHint().expandedTo(child->minimumSize());
      // Layouts give a control that ignores its size hint only its set minimum.
      if (child->sizePolicy().horizontalPolicy() == QSizePolicy::Ignored) need.setWidth(child->minimumWidth());
      // A text that wraps needs the height of its lines at the width it has.
      const int needHeight = child->hasHeightForWidth() ? child->heightForWidth(child->width()) : need.height();
      if (child->width() + 1 < need.width() || child->height() + 1 < needHeight)
        fail(QStringLiteral("%1 is %2x%3, needs %4x%5")
                 .arg(label(child))
                 .arg(child->width())
                 .arg(child->height())
                 .arg(need.width())
                 .arg(needHeight));
    }
    for (int i = 0; i < laidOut.size(); ++i)
      for (int j = i + 1; j < laidOut.size(); ++j)
        if (laidOut[i]->geometry().intersects(laidOut[j]->geometry()))
          fail(QStringLiteral("%1 lies over %2").arg(label(laidOut[i]), label(laidOut[j])));
  }
}

// The window's own size and its smallest possible size, each within the screen, where a title
// bar and a panel take their share of the height.
void CheckFits(QWidget* widget, const QString& name) {
  if (!g_screen.isValid()) return;
  const qreal ratio = widget->devicePixelRatioF();
  const QSize room((g_screen.width()) / ratio, (g_screen.height() - 64) / ratio);
  const QSize smallest = widget->minimumSize().expandedTo(widget->minimumSizeHint());
  // A maximised or full-screen window takes the screen whatever it is: only its smallest counts.
  const QSize whole = widget->screen() ? widget->screen()->size() : QSize();
  const bool fillsScreen = widget->width() >= whole.width() - 1 && widget->height() >= whole.height() - 1;
  CheckLayout(widget, name);
  for (const QSize& s : {fillsScreen ? smallest : widget->size(), smallest}) {
    if (s.width() <= room.width() && s.height() <= room.height()) continue;
    std::fprintf(stderr, "%s: %dx%d does not fit %dx%d at %.2f (smallest %dx%d)\n", qPrintable(name),
                 widget->width(), widget->height(), room.width(), room.height(), ratio, smallest.width(),
                 smallest.height());
    ++g_failures;
    return;
  }
}

// Nothing the renderer does may touch the user's own settings, sockets or sound.
void UsePrivateProfile(const QString& root) {
  QDir().mkpath(root + "/runtime");
  QFile::setPermissions(root + "/runtime", QFileDevice::ReadOwner | QFileDevice::WriteOwner | QFileDevice::ExeOwner);
  setenv("HALVORN_REGISTRY", (root + "/registry.sqlite").toLocal8Bit().constData(), 1);
  setenv("HALVORN_RUNTIME_DIR", (root + "/runtime").toLocal8Bit().constData(), 1);
  setenv("XDG_CONFIG_HOME", (root + "/config").toLocal8Bit().constData(), 1);
  setenv("SDL_AUDIODRIVER", "dummy", 1);
}

}  // namespace

namespace shots {

QString OutputFolder() { return g_folder; }

QString SampleFolder() {
  static QTemporaryDir dir;
  static const bool filled = [] {
    for (const char* name : {"Chapter one.txt", "Chapter two.tmf", "Letter.txt"}) {
      QFile file(dir.filePath(name));
      if (file.open(QIODevice::WriteOnly)) file.write(kSample);
    }
    return true;
  }();
  (void)filled;
  return dir.path();
}

bool Save(QWidget* widget, const QString& name) {
  if (!widget->isVisible()) widget->show();
  for (int i = 0; i < 5; ++i) QApplication::processEvents();
  if (widget->isWindow()) CheckFits(widget, name);
  const QString path = g_folder + "/" + name + ".png";
  if (widget->grab().save(path, "PNG")) {
    std::printf("  %s\n", qPrintable(path));
    return true;
  }
  std::fprintf(stderr, "could not save %s\n", qPrintable(path));
  ++g_failures;
  return false;
}

void Check(QWidget* window, const QString& name) {
  if (!window->isVisible()) window->show();
  for (int i = 0; i < 5; ++i) QApplication::processEvents();
  CheckFits(window, name);
}

bool SaveModal(const QString& name, const std::function<void()>& open) {
  bool seen = false, saved = false;
  QTimer poll;
  poll.setInterval(20);
  QObject::connect(&poll, &QTimer::timeout, [&] {
    QWidget* modal = QApplication::activeModalWidget();
    if (seen || !modal) return;
    seen = true;
    saved = Save(modal, name);
    if (auto* dialog = qobject_cast<QDialog*>(modal)) dialog->reject();
    else modal->close();
  });
  poll.start();
  open();
  poll.stop();
  if (!seen) {
    std::fprintf(stderr, "%s: no dialog came up\n", qPrintable(name));
    ++g_failures;
  }
  return saved;
}

}  // namespace shots

int main(int argc, char** argv) {
  if (argc >= 3 && std::strcmp(argv[1], "--fit") == 0) {
    int w = 0, h = 0;
    if (std::sscanf(argv[2], "%dx%d", &w, &h) != 2 || w <= 0 || h <= 0) {
      std::fprintf(stderr, "--fit wants WIDTHxHEIGHT\n");
      return 2;
    }
    g_screen = QSize(w, h);
    argv[2] = argv[0];
    argv += 2;
    argc -= 2;
  }
  if (argc < 2 || argv[1][0] == '-') {
    std::fprintf(stderr, "usage: %s [--fit WIDTHxHEIGHT] FOLDER [NAME...]\nnames:", argv[0]);
    for (const Shot& shot : kShots) std::fprintf(stderr, " %s", shot.name);
    std::fprintf(stderr, "\n");
    return 2;
  }
  QTemporaryDir profile;
  UsePrivateProfile(profile.path());
  if (!std::getenv("QT_QPA_PLATFORM")) setenv("QT_QPA_PLATFORM", "offscreen", 1);
  QApplication app(argc, argv);
  QApplication::setApplicationName("Parlanto");
  g_folder = QDir(QString::fromLocal8Bit(argv[1])).absolutePath();
  if (!QDir().mkpath(g_folder)) {
    std::fprintf(stderr, "cannot create %s\n", qPrintable(g_folder));
    return 1;
  }

  // The real voice and language lists, as the programs show them.
  CSettings& settings = ReaderSettings();
  settings.Init();
  settings.Load(CSettings::kAllGroups);
  StartSpeech(settings);

  int unknown = 0;
  for (int i = 2; i < argc; ++i) {
    bool known = false;
    for (const Shot& shot : kShots) known = known || std::strcmp(shot.name, argv[i]) == 0;
    if (!known) {
      std::fprintf(stderr, "no picture is called %s\n", argv[i]);
      ++unknown;
    }
  }
  for (const Shot& shot : kShots) {
    bool wanted = argc == 2;
    for (int i = 2; i < argc; ++i) wanted = wanted || std::strcmp(shot.name, argv[i]) == 0;
    if (!wanted) continue;
    std::printf("%s\n", shot.name);
    shot.render();
  }
  ShutdownSpeech();
  return g_failures + unknown == 0 ? 0 : 1;
}
