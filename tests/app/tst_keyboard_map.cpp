// The keyboard's map of the app: where an arrow moves the focus (the nearest
// card by centre, the nearest row, a rail's remembered card, the neighbouring
// area), which keys go back, and both in a real window with real key events.
#include "app/FocusMap.h"
#include "app/ScreenBack.h"
#include "platform/KeyRouter.h"
#include "ViewHarness.h"

#include <QKeyEvent>
#include <QQuickWindow>
#include <QSignalSpy>
#include <QTest>

using namespace quillar;
using namespace quillar::test;

namespace {

using Direction = FocusMap::Direction;

// A row of `count` cards 150 wide with 14 between them, from x = `left`, at `top`.
QList<QRectF> row(int count, qreal left, qreal top, qreal height = 245)
{
    // The step of 164 is the card's 150 plus the gap of 14, so the centres lie at left + 75, left
    // + 239, left + 403 and so on. The expected indices in the tables below depend on these
    // numbers, and changing the width or the gap shifts them. A count of 0 gives an empty list.
    QList<QRectF> cards;
    for (int i = 0; i < count; ++i) {
        cards.append(QRectF(left + i * 164, top, 150, height));
    }
    return cards;
}

// A page's focusable items, as the focus map sees them in the window below.
const QByteArray kPage = R"(
import QtQuick
import Quillar

Item {
    id: root
    width: 1000; height: 700
    component Card: Rectangle {
        width: 100; height: 80
        activeFocusOnTab: true
        color: activeFocus ? "white" : "gray"
    }
    Column {
        id: side
        objectName: "side"
        x: 0; y: 100; width: 80
        spacing: 10
        Keys.onPressed: (event) => event.accepted = FocusMap.arrow(side, event.key, event.modifiers, { right: page })
        Card { objectName: "tile0"; width: 80 }
        Card { objectName: "tile1"; width: 80; property bool selected: true }
    }
    Item {
        id: page
        objectName: "page"
        x: 100; width: 900; height: 700
        Keys.onPressed: (event) => event.accepted = FocusMap.arrow(page, event.key, event.modifiers, { left: side })
        Row {
            y: 10; spacing: 20
            Card { objectName: "play"; width: 120 }
            Card { objectName: "info"; width: 120 }
        }
        ListView {
            id: rail1
            objectName: "rail1"
            y: 120; width: 900; height: 80
            orientation: ListView.Horizontal
            spacing: 10
            model: 20
            delegate: Card {
                required property int index
                objectName: "a" + index
                onActiveFocusChanged: if (activeFocus) ListView.view.currentIndex = index
            }
        }
        ListView {
            objectName: "rail2"
            y: 240; x: 60; width: 840; height: 80
            orientation: ListView.Horizontal
            spacing: 10
            model: 20
            delegate: Card {
                required property int index
                objectName: "b" + index
                onActiveFocusChanged: if (activeFocus) ListView.view.currentIndex = index
            }
        }
        TextInput { objectName: "field"; y: 400; width: 200; height: 30; activeFocusOnTab: true; text: "abc" }
    }
    ScreenBack { objectName: "back" }
}
)";

} // namespace

// Two kinds of case live here. The table-driven ones call the static functions of FocusMap and
// KeyRouter with plain numbers, each slot running once per row of its _data partner. The window
// ones build their own ViewHarness and send key events, so no focus or scroll state passes from
// one case to the next.
class KeyboardMapTest : public QObject
{
    Q_OBJECT

private slots:
    // Qt Test runs this once before the other slots, so the style is set before any harness loads
    // QML.
    void initTestCase() { useAppStyle(); }

    // The expected value is an index into the list as given, or -1 for an empty list. Values must
    // have exactly the column's type, which is why x is written 10.0: a plain 10 would be an int
    // and fail against the qreal column.
    void nearestByCentre_data()
    {
        QTest::addColumn<QList<qreal>>("centres");
        QTest::addColumn<qreal>("x");
        QTest::addColumn<int>("expected");
        QTest::newRow("none") << QList<qreal>{} << 10.0 << -1;
        QTest::newRow("one") << QList<qreal>{500} << 10.0 << 0;
        QTest::newRow("exactly under") << QList<qreal>{75, 239, 403} << 239.0 << 1;
        // 330 is 91 from 239 and 73 from 403, so index 2 wins. In the next row 310 is 71 from 239
        // and 93 from 403, so the choice goes back to index 1. The turning point is 321.
        QTest::newRow("nearer the right one") << QList<qreal>{75, 239, 403} << 330.0 << 2;
        QTest::newRow("nearer the left one") << QList<qreal>{75, 239, 403} << 310.0 << 1;
        QTest::newRow("beyond the last") << QList<qreal>{75, 239, 403} << 2000.0 << 2;
        QTest::newRow("before the first") << QList<qreal>{75, 239, 403} << -50.0 << 0;
        // 150 is 50 away from both centres, and the earlier entry is kept. Several rows of pick()
        // rest on this same rule.
        QTest::newRow("a tie: the left one") << QList<qreal>{100, 200} << 150.0 << 0;
        // The nearest centre is 75, which stands second in the list, so the answer is its position
        // there and not its rank from the left.
        QTest::newRow("unsorted") << QList<qreal>{403, 75, 239} << 80.0 << 1;
    }
    void nearestByCentre()
    {
        QFETCH(QList<qreal>, centres);
        QFETCH(qreal, x);
        QFETCH(int, expected);
        QCOMPARE(FocusMap::nearestByCentre(centres, x), expected);
    }

    // Candidates are one flat list, and rows are recognised from the rectangles alone. The
    // starting rectangle is itself among the candidates, so no move may answer with it. Directions
    // are stored as int to match their column and turned back into the enum in pick().
    void pick_data()
    {
        QTest::addColumn<QList<QRectF>>("candidates");
        QTest::addColumn<QRectF>("from");
        QTest::addColumn<int>("direction");
        QTest::addColumn<QList<int>>("remembered");
        QTest::addColumn<int>("expected");

        // Two rails, the second shifted by half a card: 0..5 above, 6..11 below.
        const QList<QRectF> rails = row(6, 126, 600) + row(6, 126 + 82, 900);
        // The third card's centre is 126 + 2 * 164 + 75 = 529. Below it the nearest centres are
        // 447 (index 7) and 611 (index 8), each 82 away, so the expected 7 also checks that a tie
        // goes left.
        const QRectF third = rails.at(2);
        QTest::newRow("down: the card under the centre")
            << rails << third << int(Direction::Down) << QList<int>{} << 7;
        // Index 10 is the fifth card of the lower rail, with its centre at 939. It is far from
        // 529, yet it is taken because it belongs to the row being entered.
        QTest::newRow("down: a remembered card of the row wins")
            << rails << third << int(Direction::Down) << QList<int>{10} << 10;
        // Index 4 lies in the rail that is being left, so it has no say and the choice falls back
        // to the nearest centre, index 7.
        QTest::newRow("down: a remembered card of another row does not")
            << rails << third << int(Direction::Down) << QList<int>{4} << 7;
        // Index 9 has its centre at 775, midway between 693 (index 3) and 857 (index 4), so the
        // left one is expected again.
        QTest::newRow("up from the second rail")
            << rails << rails.at(9) << int(Direction::Up) << QList<int>{} << 3;
        QTest::newRow("up from the first rail: nothing")
            << rails << third << int(Direction::Up) << QList<int>{} << -1;
        QTest::newRow("down from the last rail: nothing")
            << rails << rails.at(9) << int(Direction::Down) << QList<int>{} << -1;
        // The lower rail's index 8 is closer sideways, 82 against 164, but a sideways move stays
        // in its own row and gives index 3.
        QTest::newRow("right along the row")
            << rails << third << int(Direction::Right) << QList<int>{} << 3;
        QTest::newRow("left along the row")
            << rails << third << int(Direction::Left) << QList<int>{} << 1;
        QTest::newRow("left of the first card: nothing")
            << rails << rails.at(0) << int(Direction::Left) << QList<int>{} << -1;

        // The banner's two buttons above a rail; further down a third rail.
        QList<QRectF> page{QRectF(140, 400, 120, 52), QRectF(272, 400, 150, 52)};
        // After this and the next line, indices 0 and 1 are the buttons, 2 to 9 the rail at 600,
        // and 10 to 17 the rail at 1200. The sums in the expectations below are written as row
        // start plus card number.
        page += row(8, 126, 600);
        page += row(8, 126, 1200);
        // The card's centre is 126 + 5 * 164 + 75 = 1021. The buttons' centres are 200 and 347, so
        // the second is nearer even though neither is above the card.
        QTest::newRow("up from a far card: the nearer button")
            << page << page.at(2 + 5) << int(Direction::Up) << QList<int>{} << 1;
        QTest::newRow("up from the first card: Play")
            << page << page.at(2) << int(Direction::Up) << QList<int>{} << 0;
        // The row is chosen before the card: the card at index 10 has the same centre, 201, as the
        // one at index 2, but its row is 600 further down.
        QTest::newRow("down from Play: the nearest row, not the far one")
            << page << page.at(0) << int(Direction::Down) << QList<int>{} << 2;
        QTest::newRow("down from the rail: the rail below, off the page")
            << page << page.at(2 + 3) << int(Direction::Down) << QList<int>{} << 10 + 3;
        QTest::newRow("right from Play: More info")
            << page << page.at(0) << int(Direction::Right) << QList<int>{} << 1;

        // Rows of a sheet: one column, Up and Down go row by row.
        QList<QRectF> sheet;
        // These rows touch: the one at index 1 ends at 212, exactly where the next begins.
        // Touching edges must still count as separate rows, or Down would find nothing and Right
        // might jump to a neighbour.
        for (int i = 0; i < 4; ++i) {
            sheet.append(QRectF(0, 100 + i * 56, 720, 56));
        }
        QTest::newRow("sheet: down")
            << sheet << sheet.at(1) << int(Direction::Down) << QList<int>{} << 2;
        QTest::newRow("sheet: up")
            << sheet << sheet.at(1) << int(Direction::Up) << QList<int>{} << 0;
        QTest::newRow("sheet: no sideways move")
            << sheet << sheet.at(1) << int(Direction::Right) << QList<int>{} << -1;
    }
    void pick()
    {
        QFETCH(QList<QRectF>, candidates);
        QFETCH(QRectF, from);
        QFETCH(int, direction);
        QFETCH(QList<int>, remembered);
        QFETCH(int, expected);
        QCOMPARE(FocusMap::pick(candidates, from, Direction(direction), remembered), expected);
    }

    // The inTextField column changes the answer for a plain Backspace, which edits there, but not
    // for Alt+Left, which goes back in both places.
    void backKeys_data()
    {
        QTest::addColumn<int>("key");
        QTest::addColumn<int>("modifiers");
        QTest::addColumn<bool>("inTextField");
        QTest::addColumn<bool>("expected");
        QTest::newRow("Alt+Left") << int(Qt::Key_Left) << int(Qt::AltModifier) << false << true;
        QTest::newRow("Alt+Left in a text field")
            << int(Qt::Key_Left) << int(Qt::AltModifier) << true << true;
        // Qt adds KeypadModifier to arrows from the keypad, and on macOS to the ordinary arrows
        // too. A strict comparison with AltModifier alone would lose the shortcut there.
        QTest::newRow("Alt+Left on the keypad")
            << int(Qt::Key_Left) << int(Qt::AltModifier | Qt::KeypadModifier) << false << true;
        QTest::newRow("Left") << int(Qt::Key_Left) << 0 << false << false;
        QTest::newRow("Ctrl+Left")
            << int(Qt::Key_Left) << int(Qt::ControlModifier) << false << false;
        QTest::newRow("Alt+Right") << int(Qt::Key_Right) << int(Qt::AltModifier) << false << false;
        QTest::newRow("Backspace") << int(Qt::Key_Backspace) << 0 << false << true;
        QTest::newRow("Backspace in a text field") << int(Qt::Key_Backspace) << 0 << true << false;
        // Backspace counts only without Ctrl, so the match has to look at the modifiers and not
        // just at the key.
        QTest::newRow("Ctrl+Backspace")
            << int(Qt::Key_Backspace) << int(Qt::ControlModifier) << false << false;
        QTest::newRow("Back (the mouse's button too)") << int(Qt::Key_Back) << 0 << false << true;
        QTest::newRow("Escape is full screen's") << int(Qt::Key_Escape) << 0 << false << false;
    }
    void backKeys()
    {
        QFETCH(int, key);
        QFETCH(int, modifiers);
        QFETCH(bool, inTextField);
        QFETCH(bool, expected);
        QCOMPARE(KeyRouter::isBackKey(key, Qt::KeyboardModifiers::fromInt(modifiers), inTextField),
                 expected);
    }

    // Real key events in a real window: the page's rows, the remembered card,
    // the side area and back again.
    void arrowsInAWindow()
    {
        ViewHarness harness({1000, 700});
        QVERIFY(harness.loadQml(kPage));
        QQuickWindow *window = harness.view();
        // With no focused item this gives an empty string, so a lost focus shows up as a failed
        // comparison with the expected name and not as a null access.
        auto focused = [window] {
            return window->activeFocusItem() != nullptr ? window->activeFocusItem()->objectName()
                                                        : QString();
        };
        auto *play = harness.find("play");
        QVERIFY(play);
        // The arrow handlers sit on the page and the side column and see keys passed up from the
        // focused item, so the walk needs a starting card inside one of them.
        play->forceActiveFocus(Qt::TabFocusReason);

        QTest::keyClick(window, Qt::Key_Right);
        QTRY_COMPARE(focused(), QStringLiteral("info"));
        QTest::keyClick(window, Qt::Key_Down); // "info" is over the second card of the rail
        QTRY_COMPARE(focused(), QStringLiteral("a1"));
        QTest::keyClick(window, Qt::Key_Right); // the rail's own arrows
        QTest::keyClick(window, Qt::Key_Right);
        QTRY_COMPARE(focused(), QStringLiteral("a3"));
        // In window coordinates a3's centre is 100 + 3 * 110 + 50 = 480. The second rail's centres
        // are 430 for b2 and 540 for b3, so b2 wins by 50 against 60.
        QTest::keyClick(window, Qt::Key_Down); // rail 2 is shifted by 60: b2 is under a3's centre
        QTRY_COMPARE(focused(), QStringLiteral("b2"));
        QTest::keyClick(window, Qt::Key_Right);
        QTest::keyClick(window, Qt::Key_Right);
        QTRY_COMPARE(focused(), QStringLiteral("b4"));
        // By distance a5 would win here: b4's centre is 650, a5's is 700 and a4's is 590. The
        // rail's currentIndex, which each delegate sets when it gains focus, is still 3 and takes
        // precedence.
        QTest::keyClick(window, Qt::Key_Up); // back to the first rail's last card, not the nearest
        QTRY_COMPARE(focused(), QStringLiteral("a3"));
        QTest::keyClick(window, Qt::Key_Down); // and the second rail's
        QTRY_COMPARE(focused(), QStringLiteral("b4"));
        // An arrow with Alt is no move (Alt+Left goes back).
        QTest::keyClick(window, Qt::Key_Up, Qt::AltModifier);
        QCOMPARE(focused(), QStringLiteral("b4"));

        // Left of the first card: the side area, on its selected tile; Right returns.
        auto *rail1 = harness.find("rail1");
        QVERIFY(rail1);
        QTest::keyClick(window, Qt::Key_Up);
        QTRY_COMPARE(focused(), QStringLiteral("a3"));
        for (int i = 0; i < 3; ++i) {
            QTest::keyClick(window, Qt::Key_Left);
        }
        QTRY_COMPARE(focused(), QStringLiteral("a0"));
        // At index 0 the list has nothing further left and lets the key pass up to the page, whose
        // map names the side column as its left neighbour. The tile0 card is closer in height,
        // with its centre at 140 against a0's 160, while tile1's is 230, so it is the selected
        // property that decides.
        QTest::keyClick(window, Qt::Key_Left);
        QTRY_COMPARE(focused(), QStringLiteral("tile1"));
        QTest::keyClick(window, Qt::Key_Up);
        QTRY_COMPARE(focused(), QStringLiteral("tile0"));
        // The focus comes back to a0 because the three Left presses made it the rail's current
        // card, replacing a3.
        QTest::keyClick(window, Qt::Key_Right);
        QTRY_COMPARE(focused(), QStringLiteral("a0"));
    }

    // The back keys in a real window: Alt+Left, Backspace outside a text field and the
    // mouse's back button go back; Backspace in a text field edits; Escape does not go back.
    void backInAWindow()
    {
        ViewHarness harness({1000, 700});
        QVERIFY(harness.loadQml(kPage));
        QQuickWindow *window = harness.view();
        auto *back = harness.root()->findChild<ScreenBack *>(QStringLiteral("back"));
        QVERIFY(back);
        // The spy counts from here on, so it has to exist before the first key. The expected sizes
        // below are running totals, and a step that must not go back repeats the previous total.
        QSignalSpy triggered(back, &ScreenBack::triggered);
        harness.find("play")->forceActiveFocus(Qt::TabFocusReason);

        QTest::keyClick(window, Qt::Key_Left, Qt::AltModifier);
        QCOMPARE(triggered.size(), 1);
        QTest::keyClick(window, Qt::Key_Backspace);
        QCOMPARE(triggered.size(), 2);
        QTest::keyClick(window, Qt::Key_Escape);
        QCOMPARE(triggered.size(), 2);
        // The point lies on an empty part of the page, below the rails and the text field. The
        // left click at the same point then shows that the button matters, not the place.
        QTest::mouseClick(window, Qt::BackButton, Qt::NoModifier, QPoint(500, 600));
        QCOMPARE(triggered.size(), 3);
        QTest::mouseClick(window, Qt::LeftButton, Qt::NoModifier, QPoint(500, 600));
        QCOMPARE(triggered.size(), 3);

        auto *field = harness.find("field");
        field->forceActiveFocus();
        // End puts the cursor after "abc", so the Backspace that follows removes the "c" whatever
        // the cursor position was on gaining focus.
        QTest::keyClick(window, Qt::Key_End);
        QTest::keyClick(window, Qt::Key_Backspace);
        QCOMPARE(field->property("text").toString(), QStringLiteral("ab"));
        QCOMPARE(triggered.size(), 3);
        QTest::keyClick(window, Qt::Key_Left, Qt::AltModifier);
        QCOMPARE(triggered.size(), 4);

        // Alt+Left worked in the same field a moment ago, so the unchanged total of 4 can be put
        // down to the disabled item alone.
        back->setEnabled(false);
        QTest::keyClick(window, Qt::Key_Left, Qt::AltModifier);
        QCOMPARE(triggered.size(), 4);
    }

    // On a stack, only the screen on top goes back.
    void onlyTheTopScreen()
    {
        ViewHarness harness({800, 600});
        QVERIFY(harness.loadQml(R"(
import QtQuick
import QtQuick.Controls
import Quillar
StackView {
    id: stack
    width: 800; height: 600
    Component { id: screen; Item { property alias back: back; ScreenBack { id: back } } }
    Component.onCompleted: { push(screen, {}, StackView.Immediate); push(screen, {}, StackView.Immediate) }
}
)"));
        QQuickItem *stack = harness.root();
        QTRY_COMPARE(stack->property("depth").toInt(), 2);
        auto *top = stack->property("currentItem").value<QQuickItem *>();
        QVERIFY(top);
        QQuickItem *below = nullptr;
        // A StackView keeps the covered screen as a child item. Children without a valid "back"
        // property are passed over, which leaves the first screen pushed.
        for (QQuickItem *child : stack->childItems()) {
            if (child != top && child->property("back").isValid()) {
                below = child;
            }
        }
        QVERIFY(below);
        auto *topBack = top->property("back").value<ScreenBack *>();
        auto *belowBack = below->property("back").value<ScreenBack *>();
        // A failed conversion from the QVariant gives a null pointer, so both are checked before
        // they are used.
        QVERIFY(topBack && belowBack);
        QVERIFY(topBack->isCurrent());
        QVERIFY(!belowBack->isCurrent());
        QSignalSpy topSpy(topBack, &ScreenBack::triggered);
        QSignalSpy belowSpy(belowBack, &ScreenBack::triggered);
        // The key goes to the window that holds both screens, so both ScreenBack items could
        // answer it. The two spies tell which one did.
        QTest::keyClick(harness.view(), Qt::Key_Backspace);
        QCOMPARE(topSpy.size(), 1);
        QCOMPARE(belowSpy.size(), 0);
    }
};

// Supplies main() with an application object and runs the private slots in the order they are
// declared. The moc file included after it is needed because the Q_OBJECT class is defined in a
// source file and not in a header.
QTEST_MAIN(KeyboardMapTest)
#include "tst_keyboard_map.moc"
