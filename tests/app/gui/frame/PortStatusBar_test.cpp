// The port status bar and its progress strip under the offscreen platform: texts, images, the
// failed look, the Abort signal, the strip's colours, capacity rules and painting.
#include <QApplication>
#include <QImage>
#include <QPushButton>
#include <QTreeWidget>

#include <gtest/gtest.h>

#include <algorithm>
#include <functional>
#include <map>

#include "app/gui/frame/PortNameColumn.h"
#include "app/gui/frame/PortStatusBar.h"
#include "app/gui/frame/ProgressStrip.h"
#include "comms/AlarmPortSession.h"
#include "comms/SerialCommsWnd.h"
#include "app/gui/support/QtEnvironment.h"
#include "store/text/LanguageTable.h"

namespace korv {
namespace {

// Each image index gets a plain square of its own colour, so a test can tell which one is shown.
class FakeIcons : public IPortIconProvider {
 public:
  // Red is the index and green its complement, so every index from 0 to 255 gets a colour of its
  // own; blue adds a third spread, e.g. index 56 gives (56, 199, 24).
  static QRgb ColourFor(int index) { return qRgb(index, 255 - index, (index * 37) % 256); }
  QPixmap PortIcon(int index) const override {
    QPixmap pixmap(16, 16);
    pixmap.fill(ColourFor(index));
    return pixmap;
  }
};

// Reads the centre pixel of the first row's icon at 16x16; 0 stands for "no icon", which no
// FakeIcons colour can equal because qRgb always sets the alpha to opaque.
QRgb IconColour(const QTreeWidget* line, int column = 0) {
  const QIcon icon = line->topLevelItem(0)->icon(column);
  if (icon.isNull()) return 0;
  return icon.pixmap(16, 16).toImage().pixel(8, 8);
}

class PortStatusBarTest : public ::testing::Test {
 protected:
  // The bar takes its button text when it is made, so the text is loaded first.
  static void SetUpTestSuite() {
    LanguageTable().Resize(1058);
    // The ampersand is the accelerator mark the button is expected to drop from its text.
    LanguageTable().SetText("&Stop call", CPortStatusBar::kAbortText);
  }
  FakeIcons icons_;
  // A fresh bar for each test, with no parent, built for port index 2, which it names Comm3 and
  // emits when Abort is clicked.
  CPortStatusBar bar_{nullptr, icons_, 2, LanguageTable()};
};

// A new bar is that of a port not opened yet: neither the image of a working line nor Abort.
TEST_F(PortStatusBarTest, ShowsItsPortNotOpenedYetWithEmptyTexts) {
  // Shown first because isVisible is only true for a widget whose window is shown, and the
  // visibility checks below depend on it.
  bar_.show();
  EXPECT_EQ(bar_.PortLineText(0), "Comm3");
  EXPECT_EQ(IconColour(bar_.PortLine()), FakeIcons::ColourFor(26));
  EXPECT_EQ(bar_.PortLineText(1), "");
  EXPECT_EQ(bar_.PortLineText(2), "");
  EXPECT_EQ(bar_.StatusImage(), -1);
  EXPECT_EQ(IconColour(bar_.StatusLine()), 0u) << "no status image";
  EXPECT_EQ(bar_.StatusLineText(0), "");
  EXPECT_EQ(bar_.StatusLineText(1), "");
  EXPECT_FALSE(bar_.AbortButton()->isVisible());
  EXPECT_EQ(bar_.AbortButton()->text(), "Stop call");  // language text, accelerator mark dropped
  EXPECT_EQ(bar_.ProgressStrip()->geometry(), QRect(QPoint(430, 5), QPoint(589, 24)));
  EXPECT_TRUE(bar_.ProgressStrip()->isVisible());

  // An empty status text with a new image, then ShowOpened, gives the opened look: the status
  // image appears and Abort shows.
  bar_.SetStatus("", 56);
  bar_.ShowOpened();
  EXPECT_EQ(IconColour(bar_.StatusLine()), FakeIcons::ColourFor(56));
  EXPECT_TRUE(bar_.AbortButton()->isVisible()) << "an open port's call can be aborted";
}

// Twelfths of the line, except that the name column is widened where the widest port name
// needs it, and the device column gives up that room so that the three keep their 11.8.
TEST_F(PortStatusBarTest, ColumnsAreTwelfthsOfTheLineWithRoomForEveryPortName) {
  const QTreeWidget& line = *bar_.PortLine();
  // Twelfths are taken of the width inside the frame, not of the widget's whole width.
  const int inner = line.width() - 2 * line.frameWidth();
  const int unit = inner / 12;
  const int name = std::max(2 * unit, PortNameColumnWidth(line));
  EXPECT_EQ(line.columnWidth(0), name);
  EXPECT_EQ(line.columnWidth(1), 3 * unit);
  // Worked example: with an inner width of 600 the unit is 50 and 11.8 units are 590; a name
  // column of 100 leaves 590 - 100 - 150 = 340 for the device, which is exactly its 6.8 units,
  // while a name column widened to 130 leaves it only 310.
  const int rest = static_cast<int>(11.8 * unit) - name - 3 * unit;
  EXPECT_EQ(line.columnWidth(2), std::min(static_cast<int>(6.8 * unit), rest));
  EXPECT_LE(line.columnWidth(0) + line.columnWidth(1) + line.columnWidth(2), static_cast<int>(11.8 * unit));
  const int statusUnit = (bar_.StatusLine()->width() - 2 * bar_.StatusLine()->frameWidth()) / 12;
  // The status line is measured on its own inner width, and its text column takes 9.8 of its
  // twelfths.
  EXPECT_EQ(bar_.StatusLine()->columnWidth(1), static_cast<int>(9.8 * statusUnit));
}

TEST_F(PortStatusBarTest, BaudDeviceAndStatusTexts) {
  // Zero and negative bauds give an empty text; any other value gets " Baud" after it.
  const std::map<long, QString> bauds{{0, ""}, {-1, ""}, {9600, "9600 Baud"}, {115200, "115200 Baud"}};
  for (const auto& [baud, text] : bauds) {
    bar_.SetBaudText(baud);
    EXPECT_EQ(bar_.PortLineText(1), text) << baud;
  }
  // The byte 0xE9 is é in Windows-1252, so the expected UTF-8 text shows the bar converts from
  // that encoding.
  bar_.SetDeviceText("Modem \xE9t\xE9");  // stored texts are Windows-1252
  EXPECT_EQ(bar_.PortLineText(2), QString::fromUtf8("Modem \u00e9t\u00e9"));
  bar_.SetStatusText("Listening");
  EXPECT_EQ(bar_.StatusLineText(1), "Listening");
}

TEST_F(PortStatusBarTest, StatusChangesTheImageOnlyWhenANewOneIsGiven) {
  bar_.SetStatus("a", 57);
  EXPECT_EQ(bar_.StatusImage(), 57);
  EXPECT_EQ(IconColour(bar_.StatusLine()), FakeIcons::ColourFor(57));
  bar_.SetStatus("b", 57);
  EXPECT_EQ(bar_.StatusLineText(0), "b");
  // An image of -1 changes only the text: the earlier image 57 stays.
  bar_.SetStatus("c", -1);
  EXPECT_EQ(bar_.StatusLineText(0), "c");
  EXPECT_EQ(bar_.StatusImage(), 57);
  EXPECT_EQ(IconColour(bar_.StatusLine()), FakeIcons::ColourFor(57));
  bar_.SetStatus("", 56);
  EXPECT_EQ(IconColour(bar_.StatusLine()), FakeIcons::ColourFor(56));
}

TEST_F(PortStatusBarTest, FailedLook) {
  bar_.SetStatusText("Comm3 is in use");
  // The failed look switches the port image, paints every column of both lines red, hides Abort
  // and the strip, and keeps the status text that explains the failure.
  bar_.ShowFailed();
  EXPECT_EQ(bar_.PortImage(), 27);
  EXPECT_EQ(IconColour(bar_.PortLine()), FakeIcons::ColourFor(27));
  for (const QTreeWidget* line : {bar_.PortLine(), bar_.StatusLine()}) {
    for (int c = 0; c < line->columnCount(); ++c) {
      EXPECT_EQ(line->topLevelItem(0)->foreground(c).color(), QColor(255, 0, 0));
    }
  }
  EXPECT_TRUE(bar_.AbortButton()->isHidden());
  EXPECT_TRUE(bar_.ProgressStrip()->isHidden());
  EXPECT_EQ(bar_.StatusLineText(1), "Comm3 is in use");
}

TEST_F(PortStatusBarTest, AbortEmitsThePortIndexAndKeepsTheFocus) {
  int clicked = -1;
  QObject::connect(&bar_, &CPortStatusBar::AbortClicked, [&](int port) { clicked = port; });
  bar_.ShowOpened();
  bar_.show();
  // Shown and activated so that the button can actually hold the focus the test gives it.
  bar_.activateWindow();
  EXPECT_FALSE(bar_.IsAbortPressed());
  bar_.AbortButton()->setFocus();  // a mouse click gives the button the focus
  bar_.AbortButton()->click();
  // The signal carries the port index the bar was built with, here 2.
  EXPECT_EQ(clicked, 2);
  // The pressed state is read only after pending events have been processed.
  QApplication::processEvents();
  EXPECT_TRUE(bar_.IsAbortPressed());
}

TEST_F(PortStatusBarTest, ShowsWhatItsPortsSessionWrites) {
  SettingsRecord settings{};
  CLanguageTable texts;
  SessionContext context;
  context.settings = &settings;
  context.texts = &texts;
  // The session reads a clock that never moves.
  context.programSeconds = [] { return std::int64_t{0}; };
  CAlarmPortSession session(2, 0, 9600, false, "", "", 1, context);
  // From here on, what the session writes goes to this bar: the status text to the status line's
  // second column and the baud to the port line, in the same "N Baud" form as SetBaudText.
  session.SetStatusBar(&bar_);
  session.SetStatusText("Listening");
  session.SetBaud(4800);
  EXPECT_EQ(bar_.StatusLineText(1), "Listening");
  EXPECT_EQ(bar_.PortLineText(1), "4800 Baud");
}

TEST(ProgressStripTest, Colours) {
  const QColor expected[] = {{0, 0, 0},       {0, 0, 128},     {0, 128, 0},     {0, 128, 128},
                             {128, 0, 0},     {128, 0, 128},   {128, 128, 0},   {192, 192, 192},
                             {128, 128, 128}, {0, 0, 255},     {0, 255, 0},     {0, 255, 255},
                             {255, 0, 0},     {255, 0, 255},   {255, 255, 0},   {255, 255, 255}};
  // Indexes 0 to 15 are the palette in this order; index 7 is the light grey of an empty cell.
  for (int i = 0; i < 16; ++i) EXPECT_EQ(CProgressStrip::ColourOf(i), expected[i]) << i;
  EXPECT_EQ(CProgressStrip::ColourOf(16), QColor(224, 224, 224));
  // Any index outside 0 to 15, on either side, falls back to a lighter grey.
  EXPECT_EQ(CProgressStrip::ColourOf(-1), QColor(224, 224, 224));
}

TEST(ProgressStripTest, CapacityRules) {
  CProgressStrip strip;
  // A capacity of 0 still gives one cell, which starts as the empty colour 7.
  strip.Reset(0, std::nullopt);
  EXPECT_EQ(strip.Capacity(), 1);
  EXPECT_EQ(strip.Cell(0), 7);
  strip.AppendCell(1, std::string("x"));
  // The strip is already full, so cell 0 keeps colour 1; only the text changes, and here it
  // becomes none.
  strip.AppendCell(4, std::nullopt);  // full: ignored, but the text is still replaced
  EXPECT_EQ(strip.Position(), 1);
  EXPECT_EQ(strip.Cell(0), 1);
  EXPECT_FALSE(strip.StripText());

  strip.Reset(5, std::string("Sending"));
  EXPECT_EQ(*strip.StripText(), "Sending");
  strip.AppendCell(1);
  // After AppendCell at cell 0, FillTo fills cells 1 and 2 with colour 4 and stops at position 3,
  // so cell 3 stays empty.
  strip.FillTo(4, 3, 0);
  EXPECT_EQ(strip.Position(), 3);
  EXPECT_EQ(strip.Cell(1), 4);
  EXPECT_EQ(strip.Cell(3), 7);
  // Capacity 5 and a target of 9: cells 3 and 4 are filled, and the position stops at 4, so a
  // later AppendCell can still write cell 4 and reach 5.
  strip.FillTo(4, 9, 1);  // past the end: every cell filled, position one short of the end
  EXPECT_EQ(strip.Position(), 4);
  EXPECT_EQ(strip.Cell(4), 4);
  strip.AppendCell(1);
  EXPECT_EQ(strip.Position(), 5);
  EXPECT_EQ(strip.Cell(4), 1);

  strip.Reset(3);
  // A negative target clamps to position 0, so the next AppendCell writes cell 0.
  strip.FillTo(1, -4, 0);  // never before the first cell
  EXPECT_EQ(strip.Position(), 0);
  strip.AppendCell(4);
  EXPECT_EQ(strip.Cell(0), 4);
}

TEST(ProgressStripTest, FollowsTheEngineWindowsProgressEvents) {
  CProgressStrip strip;
  CSerialCommsWnd engine(0, 0);
  engine.SetProgressStrip(&strip);
  engine.ProgressReset(6);
  engine.ProgressStep(1);
  // The engine's step and fill calls arrive at the strip in the same order: cell 0 gets colour 1,
  // cells 1 and 2 get colour 4, and the position ends at 3.
  engine.ProgressFill(4, 3);
  EXPECT_EQ(engine.ProgressCapacity(), 6);
  EXPECT_EQ(engine.ProgressPosition(), 3);
  EXPECT_EQ(strip.Cell(0), 1);
  EXPECT_EQ(strip.Cell(2), 4);
  EXPECT_FALSE(strip.StripText());
  engine.SetProgressStrip(nullptr);
}

TEST(SerialCommsWnd, TheStatusBarStripFollowsTheEngine) {
  CSerialCommsWnd wnd(0, 0);
  auto* strip = new CProgressStrip;
  wnd.SetProgressStrip(strip);
  wnd.ProgressReset(4);
  wnd.ProgressStep(kProgressSent);
  wnd.ProgressStep(kProgressReceived);
  EXPECT_EQ(strip->Capacity(), 4);
  EXPECT_EQ(wnd.ProgressPosition(), 2);
  EXPECT_EQ(strip->Cell(1), kProgressReceived);
  // The strip is deleted while the engine still points at it.
  delete strip;  // the bars went away before the session was told
  wnd.ProgressStep(kProgressSent);
  // After the deletion the engine reports a one-cell capacity and the next step lands at position
  // 1.
  EXPECT_EQ(wnd.ProgressPosition(), 1);
  EXPECT_EQ(wnd.ProgressCapacity(), 1);
}

TEST(ProgressStripTest, CellGeometryReachesTheInnerRightEdge) {
  CProgressStrip strip;
  strip.resize(160, 20);
  strip.Reset(4);
  // A 160 by 20 strip keeps one pixel of frame on the left and top and two on the right and
  // bottom, leaving x from 1 to 157.
  EXPECT_EQ(strip.InnerRect(), QRect(QPoint(1, 1), QPoint(157, 18)));
  EXPECT_EQ(strip.CellRect(0), QRect(QPoint(1, 1), QPoint(39, 18)));
  // The 157 inner pixels split over four cells: cell 0 covers x 1 to 39 and cell 3 covers x 118 to
  // 157, so the last cell runs to the inner right edge rather than leaving a gap.
  EXPECT_EQ(strip.CellRect(3), QRect(QPoint(118, 1), QPoint(157, 18)));
}

QRgb CentreOf(const QImage& image, const QRect& r) { return image.pixel(r.center()); }

TEST(ProgressStripTest, PaintsFrameAndRunsOfColour) {
  CProgressStrip strip;
  strip.resize(160, 20);
  strip.Reset(5);
  for (int colour : {1, 1, 4, 4}) strip.AppendCell(colour);
  const QImage image = strip.grab().toImage();
  // The frame is dark grey on the top and left edges and white on the right and bottom.
  EXPECT_EQ(QColor(image.pixel(0, 0)), QColor(128, 128, 128));
  EXPECT_EQ(QColor(image.pixel(0, 10)), QColor(128, 128, 128));
  EXPECT_EQ(QColor(image.pixel(159, 10)), QColor(255, 255, 255));
  EXPECT_EQ(QColor(image.pixel(80, 19)), QColor(255, 255, 255));
  // Colour 1 paints navy and colour 4 dark red; the fifth cell, never filled, stays the empty
  // grey.
  EXPECT_EQ(QColor(CentreOf(image, strip.CellRect(0))), QColor(0, 0, 128));
  EXPECT_EQ(QColor(CentreOf(image, strip.CellRect(1))), QColor(0, 0, 128));
  EXPECT_EQ(QColor(CentreOf(image, strip.CellRect(2))), QColor(128, 0, 0));
  EXPECT_EQ(QColor(CentreOf(image, strip.CellRect(3))), QColor(128, 0, 0));
  EXPECT_EQ(QColor(CentreOf(image, strip.CellRect(4))), QColor(192, 192, 192));
}

TEST(ProgressStripTest, TextIsDrawnInWhiteOverTheCells) {
  CProgressStrip strip;
  strip.resize(160, 20);
  strip.Reset(2, std::string("WWW"));
  strip.FillTo(1, 2, 0, std::string("WWW"));
  const QImage image = strip.grab().toImage();
  int white = 0;
  // Counts white pixels in a band across the middle of the strip; the navy cells under the text
  // hold no white, so any white there comes from the text.
  for (int x = 60; x < 100; ++x) {
    for (int y = 2; y < 18; ++y) white += QColor(image.pixel(x, y)) == QColor(Qt::white);
  }
  EXPECT_GT(white, 10);
}

TEST(ProgressStripTest, AppendedCellPaintsAloneButAnExposeRepaintsAll) {
  CProgressStrip strip;
  strip.resize(160, 20);
  strip.show();
  strip.Reset(4);
  strip.AppendCell(1);
  // Only the newly filled cell is repainted here, not the whole strip.
  QApplication::processEvents();  // the cell alone is painted
  strip.AppendCell(4);
  // Before the pending cell paint runs, the whole strip is uncovered: it must all come back.
  const QImage image = strip.grab().toImage();
  EXPECT_EQ(QColor(image.pixel(0, 0)), QColor(128, 128, 128));
  EXPECT_EQ(QColor(CentreOf(image, strip.CellRect(0))), QColor(0, 0, 128));
  EXPECT_EQ(QColor(CentreOf(image, strip.CellRect(1))), QColor(128, 0, 0));
  EXPECT_EQ(QColor(CentreOf(image, strip.CellRect(2))), QColor(192, 192, 192));
}

// Counts the paints a widget receives.
class PaintCounter : public QObject {
 public:
  explicit PaintCounter(QWidget& widget) { widget.installEventFilter(this); }
  int paints = 0;

 protected:
  bool eventFilter(QObject*, QEvent* event) override {
    paints += event->type() == QEvent::Paint ? 1 : 0;
    // Returns false so that the widget still paints; the filter only counts.
    return false;
  }
};

// A listening port resets its strip to one cell every tick: only a reset that changes what the
// strip shows repaints it, and that one at once.
TEST(ProgressStripTest, OnlyAResetThatChangesTheStripRepaintsIt) {
  CProgressStrip strip;
  strip.resize(160, 20);
  strip.show();
  QApplication::processEvents();
  PaintCounter counter(strip);
  // A new strip already shows one empty cell, so these resets change nothing on screen.
  for (int tick = 0; tick < 10; ++tick) strip.Reset(1);
  QApplication::processEvents();
  EXPECT_EQ(counter.paints, 0) << "a new strip already shows one empty cell";
  strip.Reset(2);
  const int first = counter.paints;
  // Counted without processing events, so the repaint must happen inside Reset itself rather than
  // through a queued update.
  EXPECT_EQ(first, 1) << "another cell count";
  for (int tick = 0; tick < 10; ++tick) strip.Reset(2);
  QApplication::processEvents();
  EXPECT_EQ(counter.paints, first) << "the same empty strip again";

  struct Change {
    const char* name;
    std::function<void(CProgressStrip&)> before;
    int cells;
    CProgressStrip::Text text;
  };
  // Each change leaves the strip different from what the reset will show, so every reset below
  // must repaint once.
  const Change changes[] = {
      {"a cell was filled", [](CProgressStrip& s) { s.AppendCell(kProgressSent); }, 1, std::nullopt},
      {"another cell count", [](CProgressStrip&) {}, 3, std::nullopt},
      {"a text comes", [](CProgressStrip&) {}, 3, std::string("Sending")},
      {"the text goes", [](CProgressStrip&) {}, 3, std::nullopt},
      {"a fill moved back to the start", [](CProgressStrip& s) { s.FillTo(kProgressReceived, 2, 0); s.FillTo(kProgressReceived, 0, 0); }, 3, std::nullopt},
  };
  for (const Change& change : changes) {
    change.before(strip);
    QApplication::processEvents();
    const int before = counter.paints;
    // Only the reset itself may add the paint, since pending events were processed just before.
    strip.Reset(change.cells, change.text);
    EXPECT_EQ(counter.paints, before + 1) << change.name << ": repainted at once";
    const QImage image = strip.grab().toImage();
    // After each reset, cell 0 is empty again, whatever the change had filled.
    EXPECT_EQ(QColor(CentreOf(image, strip.CellRect(0))), QColor(192, 192, 192)) << change.name;
  }
}

}  // namespace
}  // namespace korv
