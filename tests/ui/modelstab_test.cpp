// The "Models" tab driven through its widgets: editing, saving, deleting, reordering and reloading
// models, the two model boxes it keeps in step, and listing a loopback service's models.
#include "config/modelstore.h"
#include "platform/editor.h"
#include "tests/support/testsupport.h"
#include "ui/dialogs.h"
#include "ui/modelnames.h"
#include "ui/modelstab.h"
#include "ui/numberfield.h"

#include <gtest/gtest.h>
#include <QAction>
#include <QApplication>
#include <QComboBox>
#include <QLineEdit>
#include <QPushButton>
#include <QTest>
#include <QToolButton>
#include <QTreeView>

namespace {

using testsupport::cellText;
using testsupport::rowCount;
using testsupport::TempFolder;

// The key and the model id are derived from the name, so a value taken from the wrong model is
// noticed: "B" gives KEY-B and id-B. The numbers 0.5, 2000, 7 and 90 all differ from what "New
// Model" fills in, which tells a loaded editor from a reset one. Prices and protocol are left at
// their defaults.
TModelConfig model(const QString &name)
{
    return {name,
            QStringLiteral("http://127.0.0.1:11434/v1"),
            QStringLiteral("KEY-") + name,
            QStringLiteral("id-") + name,
            QStringLiteral("0.5"),
            2000,
            7,
            90};
}

// "A B C" as a list of names.
QStringList names(const char *spaced)
{
    // Splitting at spaces means that a text containing a space cannot be given this way. Empty
    // parts are dropped, so an empty string gives an empty list.
    return QString::fromLatin1(spaced).split(QLatin1Char(' '), Qt::SkipEmptyParts);
}

// The editor after "New Model", in the order of editorTexts().
QStringList newModelEditor()
{
    // These are the values "New Model" sets. An editor emptied by a deletion looks different, with
    // eight empty texts.
    return {QString(),
            QStringLiteral("http://"),
            QStringLiteral("API_KEY"),
            QStringLiteral("0.1"),
            QStringLiteral("10000"),
            QStringLiteral("10"),
            QStringLiteral("120"),
            QString()};
}

// Keeps the order of the models, so comparing the result also checks their order.
QStringList namesOf(const QList<TModelConfig> &models)
{
    QStringList names;
    for (const TModelConfig &m : models) {
        names.append(m.Name);
    }
    return names;
}

// The tab is driven as a user would drive it, and each action is checked in several places: the
// list, the editor, the two boxes outside the tab, the store in memory and the file. seed() brings
// these to a common starting point with no row selected, and savedNames() reads the file through a
// store of its own. The store is declared before the things that refer to it, so it is built first
// and destroyed after them.
class ModelsTabTest : public ::testing::Test
{
protected:
    void SetUp() override
    {
        Dialogs::clearShownDialogs();
        // Wired as the window wires the Home and Tasks tabs' boxes.
        modelNames.feed(&homeBox);
        modelNames.feed(&taskBox);
        // Two signals with different reach: opening a model moves the Home box alone, while
        // choosing one, for example by saving it, moves the Tasks box as well. Tests that expect
        // taskBox to stay at -1 depend on this difference.
        QObject::connect(&tab, &ModelsTab::modelOpened, &homeBox, &QComboBox::setCurrentIndex);
        QObject::connect(&tab, &ModelsTab::modelChosen, &homeBox, &QComboBox::setCurrentIndex);
        QObject::connect(&tab, &ModelsTab::modelChosen, &taskBox, &QComboBox::setCurrentIndex);
        tab.show();
        tab.activateWindow();
        // Several tests ask which widget has the keyboard focus, and Qt reports one only in an
        // active window. A failure here skips the test body.
        ASSERT_TRUE(QTest::qWaitForWindowActive(&tab));
    }

    // Adds to whatever the store already holds, so tests that seed repeatedly empty the store
    // first. Saving before the refresh keeps the file and the list in agreement.
    void seed(const QStringList &names)
    {
        for (const QString &name : names) {
            store.AddModel(model(name));
        }
        store.SaveModels();
        tab.RefreshModelList();
    }

    template <typename T> T *child(const char *name)
    {
        T *widget = tab.findChild<T *>(QLatin1StringView(name));
        EXPECT_NE(widget, nullptr) << name;
        return widget;
    }
    QLineEdit *field(const char *name) { return child<QLineEdit>(name); }
    void click(const char *button) { QTest::mouseClick(child<QAbstractButton>(button), Qt::LeftButton); }
    QTreeView *list() { return child<QTreeView>("ListView1"); }
    int selectedRow() { return testsupport::selectedRow(list()); }
    // Changes the current row through the view, so the tab reacts to the selection without a mouse
    // position being needed.
    void selectRow(int row) { list()->setCurrentIndex(list()->model()->index(row, 0)); }
    QStringList savedNames()
    {
        ModelStore reread(store.ModelsFile());
        reread.LoadModels();
        return namesOf(reread.ModelList());
    }
    // The order must match newModelEditor(), because the two lists are compared as a whole. The
    // model box is a combo box and not a line edit, so it is read separately and comes last.
    QStringList editorTexts()
    {
        QStringList texts;
        for (const char *name : {"edtName", "edtAPIURL", "edtAPIKey", "edtTemperature", "edtMaxTokens",
                                 "edtConnTimeout", "edtRespTimeout"}) {
            texts.append(field(name)->text());
        }
        texts.append(child<QComboBox>("cmbModel")->currentText());
        return texts;
    }

    TempFolder folder;
    ModelStore store{folder.file(QStringLiteral("models.json"))};
    QComboBox homeBox;
    QComboBox taskBox;
    ModelNames modelNames{store};
    ModelsTab tab{store, modelNames};
};

TEST_F(ModelsTabTest, Refresh_FillsListAndBothBoxesWithoutSelection)
{
    seed({QStringLiteral("A"), QStringLiteral("B")});

    ASSERT_EQ(rowCount(list()), 2);
    EXPECT_EQ(cellText(list(), 1, 0), QStringLiteral("B"));
    EXPECT_EQ(homeBox.count(), 2);
    EXPECT_EQ(taskBox.itemText(1), QStringLiteral("B"));
    EXPECT_EQ(selectedRow(), -1);
    EXPECT_EQ(homeBox.currentIndex(), -1);
    EXPECT_EQ(taskBox.currentIndex(), -1);
}

TEST_F(ModelsTabTest, SelectingRows_LoadsEditorAndHomeBoxAndLeavingAllRowsResetsIt)
{
    seed({QStringLiteral("A"), QStringLiteral("B")});
    auto *models = child<QComboBox>("cmbModel");
    // Stands for model names listed from another service. Loading a stored model has to remove
    // them, as they need not exist at its address.
    models->addItems({QStringLiteral("stale-1"), QStringLiteral("stale-2")});

    selectRow(0);
    selectRow(1);

    EXPECT_EQ(editorTexts(), names("B http://127.0.0.1:11434/v1 KEY-B 0.5 2000 7 90 id-B"));
    EXPECT_EQ(models->count(), 0);
    EXPECT_EQ(homeBox.currentIndex(), 1);
    // Opening a row for editing does not change the model chosen for tasks.
    EXPECT_EQ(taskBox.currentIndex(), -1);

    // A small square in the empty area under the last row. Its centre lies 2 pixels from the left
    // edge and 7 below the bottom of row 1.
    const QRect belowRows(0, list()->visualRect(list()->model()->index(1, 0)).bottom() + 5, 5, 5);
    // Item views receive their mouse events on the viewport, and its coordinates are also the ones
    // visualRect() uses.
    QTest::mouseClick(list()->viewport(), Qt::LeftButton, {}, belowRows.center());

    EXPECT_EQ(selectedRow(), -1);
    EXPECT_EQ(editorTexts(), newModelEditor());
    // A click in the list keeps the focus there, so that Delete is the list's.
    EXPECT_EQ(QApplication::focusWidget(), list());
}

TEST_F(ModelsTabTest, EditModel_SelectsAndLoadsTheRowOfThatIndex)
{
    seed({QStringLiteral("A"), QStringLiteral("B"), QStringLiteral("C")});
    selectRow(2);
    // Row 2 is already selected, so editModel(2) causes no change of selection. The unsaved name
    // must still give way to the stored "C".
    field("edtName")->setText(QStringLiteral("unsaved"));

    tab.editModel(2);

    EXPECT_EQ(selectedRow(), 2);
    EXPECT_EQ(field("edtName")->text(), QStringLiteral("C"));
    EXPECT_EQ(homeBox.currentIndex(), 2);
}

TEST_F(ModelsTabTest, NewThenSave_AppendsSelectsInBothBoxesAndWritesFile)
{
    seed({QStringLiteral("A"), QStringLiteral("B")});
    // With a row selected, Save would update that row. Selecting one first shows that "New Model"
    // really drops the selection, so that the save appends and leaves A alone.
    selectRow(0);

    click("ButtonNewModel");
    EXPECT_EQ(selectedRow(), -1);
    EXPECT_EQ(editorTexts(), newModelEditor());
    // The spaces around the name and around the model id below must be gone in the saved model.
    field("edtName")->setText(QStringLiteral("  Local  "));
    field("edtAPIURL")->setText(QStringLiteral("http://127.0.0.1:1234"));
    child<QComboBox>("cmbModel")->setEditText(QStringLiteral(" qwen "));
    click("ButtonSaveModel");

    EXPECT_TRUE(Dialogs::shownDialogs().isEmpty());
    EXPECT_EQ(savedNames(), names("A B Local"));
    // The key, temperature and numbers were not touched, so they are expected as "New Model"
    // filled them in.
    const TModelConfig saved{QStringLiteral("Local"),
                             QStringLiteral("http://127.0.0.1:1234"),
                             QStringLiteral("API_KEY"),
                             QStringLiteral("qwen"),
                             QStringLiteral("0.1"),
                             10000,
                             10,
                             120};
    EXPECT_EQ(store.ModelList().constLast(), saved);
    // The new model is third, at index 2, and becomes the selection in the list and in both boxes.
    EXPECT_EQ(selectedRow(), 2);
    EXPECT_EQ(homeBox.currentIndex(), 2);
    EXPECT_EQ(taskBox.currentIndex(), 2);
    EXPECT_EQ(field("edtName")->text(), QStringLiteral("Local"));
}

TEST_F(ModelsTabTest, SaveSelectedRow_UpdatesInPlaceAndUsesDefaultsForNonIntegers)
{
    seed({QStringLiteral("A"), QStringLiteral("B"), QStringLiteral("C")});
    selectRow(1);
    field("edtName")->setText(QStringLiteral("B2"));
    // An empty field and the "x" below both fall back to the defaults 10000 and 10, not to the
    // 2000 and 7 that the model had before.
    field("edtMaxTokens")->clear();
    field("edtConnTimeout")->setText(QStringLiteral("x"));
    field("edtRespTimeout")->setText(QStringLiteral("999999999"));

    click("ButtonSaveModel");

    EXPECT_EQ(savedNames(), names("A B2 C"));
    EXPECT_EQ(store.ModelList().at(1).MaxTokens, 10000);
    EXPECT_EQ(store.ModelList().at(1).ConnectionTimeout, 10);
    // A large number that still fits an int is kept as typed and not reduced to some maximum.
    EXPECT_EQ(store.ModelList().at(1).ResponseTimeout, 999999999);
    EXPECT_EQ(selectedRow(), 1);
    EXPECT_EQ(homeBox.currentIndex(), 1);
    EXPECT_EQ(taskBox.currentIndex(), 1);
}

TEST_F(ModelsTabTest, PriceBoxes_SaveToModelsJsonLoadBackAndRefuseAPriceThatIsNoNumber)
{
    seed({QStringLiteral("A"), QStringLiteral("B")});
    selectRow(1);
    // The spaces are removed but the last zero stays: the price is kept as text, so "0.10" does
    // not turn into "0.1".
    field("edtPriceInput")->setText(QStringLiteral(" 0.10 "));
    field("edtPriceOutput")->setText(QStringLiteral("2"));
    click("ButtonSaveModel");
    ModelStore reread(store.ModelsFile());
    reread.LoadModels();
    EXPECT_EQ(reread.ModelList().at(1).PricePerMillionInput, QStringLiteral("0.10"));
    EXPECT_EQ(reread.ModelList().at(1).PricePerMillionOutput, QStringLiteral("2"));
    // Model A was never given a price, which reads back as an empty text and not as zero.
    EXPECT_EQ(reread.ModelList().at(0).PricePerMillionInput, QString());

    // Going to A and back makes the boxes load again. Without this they would simply still show
    // what was typed.
    selectRow(0);
    EXPECT_EQ(field("edtPriceInput")->text(), QString());
    selectRow(1);
    EXPECT_EQ(field("edtPriceInput")->text(), QStringLiteral("0.10"));

    // A price that is no number is reported, and the file keeps the earlier "2".
    field("edtPriceOutput")->setText(QStringLiteral("two"));
    click("ButtonSaveModel");
    EXPECT_FALSE(Dialogs::shownDialogs().isEmpty());
    reread.LoadModels();
    EXPECT_EQ(reread.ModelList().at(1).PricePerMillionOutput, QStringLiteral("2"));
}

// A price may be typed with the interface locale's decimal sign; models.json keeps a point.
TEST_F(ModelsTabTest, PriceBoxes_TakeTheLocalesDecimalCommaAndSaveAPoint)
{
    // Holds the default locale in force before the test. The default applies to the whole process,
    // so it is put back at the end.
    const QLocale previous;
    const struct
    {
        QLocale locale;
        const char *typed;
        const char *saved; // nullptr: refused
    } cases[] = {
        {QLocale(QLocale::German, QLocale::Germany), "0,15", "0.15"},
        {QLocale(QLocale::German, QLocale::Germany), "0.25", "0.25"},
        {QLocale(QLocale::French, QLocale::France), "1,5", "1.5"},
        {QLocale(QLocale::English, QLocale::UnitedStates), "0,35", nullptr},
    };
    seed({QStringLiteral("A")});
    for (const auto &c : cases) {
        SCOPED_TRACE(c.typed);
        // Set before the row is selected, so that loading the model into the editor and reading
        // the typed price both happen under the same locale.
        QLocale::setDefault(c.locale);
        Dialogs::clearShownDialogs();
        selectRow(0);
        // A plain whole number reads the same in each of these locales, so the outcome of a case
        // depends on the output price alone.
        field("edtPriceInput")->setText(QStringLiteral("3"));
        field("edtPriceOutput")->setText(QString::fromUtf8(c.typed));
        click("ButtonSaveModel");
        ModelStore reread(store.ModelsFile());
        reread.LoadModels();
        if (c.saved != nullptr) {
            EXPECT_TRUE(Dialogs::shownDialogs().isEmpty());
            EXPECT_EQ(reread.ModelList().at(0).PricePerMillionOutput, QString::fromUtf8(c.saved));
            // No quotation mark follows the colon, so the price must be in the file as a JSON
            // number with a decimal point, for example 0.15 for a typed "0,15".
            EXPECT_TRUE(testsupport::readFile(store.ModelsFile()).contains(
                "\"pricePerMillionOutput\": " + QByteArray(c.saved)));
        } else {
            EXPECT_FALSE(Dialogs::shownDialogs().isEmpty());
        }
    }
    QLocale::setDefault(previous);
}

TEST_F(ModelsTabTest, SaveWithMissingField_WarnsFocusesTheFieldAndSavesNothing)
{
    // The cases also fix the order of the checks: with everything empty, the name is asked for
    // first. Control characters alone count as an empty name, just as spaces do.
    const struct
    {
        const char *name;
        const char *url;
        const char *model;
        const char *warning;
        const char *focused;
    } cases[] = {
        {"  ", "http://h", "m", "Please enter name!", "edtName"},
        {"", "", "", "Please enter name!", "edtName"},
        {"\x01\x1f", "http://h", "m", "Please enter name!", "edtName"},
        {"N", " ", "m", "Please enter API URL!", "edtAPIURL"},
        {"N", "http://h", "  ", "Please enter API Model!", "cmbModel"},
    };
    seed({QStringLiteral("A")});
    // The bytes of the file are compared later, so even a rewrite with the same models but a
    // different layout would be noticed.
    const QByteArray before = testsupport::readFile(store.ModelsFile());
    for (const auto &c : cases) {
        SCOPED_TRACE(c.warning);
        click("ButtonNewModel"); // the last case's edits are discarded
        Dialogs::clearShownDialogs();
        field("edtName")->setText(QString::fromLatin1(c.name));
        field("edtAPIURL")->setText(QString::fromLatin1(c.url));
        child<QComboBox>("cmbModel")->setEditText(QString::fromLatin1(c.model));
        click("ButtonSaveModel");

        ASSERT_EQ(Dialogs::shownDialogs().size(), 1);
        const Dialogs::ShownDialog &shown = Dialogs::shownDialogs().constFirst();
        EXPECT_EQ(shown.message, QString::fromLatin1(c.warning));
        EXPECT_EQ(shown.windowCaption, QStringLiteral("Warning"));
        EXPECT_EQ(shown.type, Dialogs::DialogType::Warning);
        EXPECT_EQ(shown.buttonCaptions, QStringList{QStringLiteral("OK")});
        QWidget *focused = QApplication::focusWidget();
        ASSERT_NE(focused, nullptr);
        // An editable combo box passes the focus to its inner line edit, so for cmbModel the
        // expected name is that of the parent. For the plain fields it is the focused widget's own
        // name.
        EXPECT_TRUE(focused->objectName() == QLatin1StringView(c.focused) ||
                    focused->parent()->objectName() == QLatin1StringView(c.focused));
        EXPECT_EQ(store.ModelList().size(), 1);
        EXPECT_EQ(testsupport::readFile(store.ModelsFile()), before);
    }
}

TEST_F(ModelsTabTest, SaveWithTemperatureNotANumber_ReportsErrorAndListKeepsEarlierState)
{
    seed({QStringLiteral("A"), QStringLiteral("B")});
    const QByteArray before = testsupport::readFile(store.ModelsFile());
    selectRow(0);
    field("edtName")->setText(QStringLiteral("Renamed"));
    // The temperature is kept as text up to the save, and "warm" cannot be written as a number, so
    // it is the save that fails.
    field("edtTemperature")->setText(QStringLiteral("warm"));

    click("ButtonSaveModel");

    ASSERT_EQ(Dialogs::shownDialogs().size(), 1);
    EXPECT_EQ(Dialogs::shownDialogs().constFirst().type, Dialogs::DialogType::Error);
    EXPECT_TRUE(Dialogs::shownDialogs().constFirst().message.contains(QStringLiteral("warm")));
    EXPECT_EQ(testsupport::readFile(store.ModelsFile()), before);
    EXPECT_EQ(cellText(list(), 0, 0), QStringLiteral("A"));
    // The store in memory has already taken the new name when the save fails, while the file and
    // the list still show the model as it was.
    EXPECT_EQ(store.ModelList().at(0).Name, QStringLiteral("Renamed"));
}

TEST_F(ModelsTabTest, DeleteSelected_AskedYesOrNo_DeletesOnlyOnYesAndThenClearsEditorAndBoxes)
{
    // The three ways to delete a model. They have to ask the same question and leave the same
    // state behind.
    enum class By
    {
        Button,
        PopupItem,
        DeleteKey
    };
    for (const By by : {By::Button, By::PopupItem, By::DeleteKey}) {
        SCOPED_TRACE(by == By::Button ? "button" : by == By::PopupItem ? "popup item" : "Delete key");
        // seed() appends, so the models left by the previous round are removed first.
        while (!store.ModelList().isEmpty()) {
            store.DeleteModel(0);
        }
        seed({QStringLiteral("A"), QStringLiteral("B"), QStringLiteral("C")});
        selectRow(1);
        const auto remove = [&] {
            if (by == By::PopupItem) {
                child<QAction>("DeleteModel1")->trigger();
            } else if (by == By::DeleteKey) {
                // The Delete key belongs to the list, so the list must have the focus before the
                // key is sent.
                list()->setFocus();
                QTest::keyClick(list(), Qt::Key_Delete);
            } else {
                click("ButtonDeleteModel");
            }
        };

        Dialogs::clearShownDialogs();
        // Sets the answer in advance, since nobody is there to press a button in the question.
        Dialogs::setNextAnswer(Dialogs::mrNo);
        remove();
        ASSERT_EQ(Dialogs::shownDialogs().size(), 1);
        EXPECT_EQ(Dialogs::shownDialogs().constFirst().message, QStringLiteral("Delete model \"B\"?"));
        EXPECT_EQ(Dialogs::shownDialogs().constFirst().type, Dialogs::DialogType::Confirmation);
        EXPECT_EQ(savedNames(), names("A B C"));
        // After "No" the selection and the editor are as before, so the second attempt below asks
        // about B again without a new selection.
        EXPECT_EQ(field("edtName")->text(), QStringLiteral("B"));

        Dialogs::setNextAnswer(Dialogs::mrYes);
        remove();
        EXPECT_EQ(savedNames(), names("A C"));
        EXPECT_EQ(namesOf(store.ModelList()), names("A C"));
        EXPECT_EQ(rowCount(list()), 2);
        EXPECT_EQ(selectedRow(), -1);
        // Deleting leaves the eight fields empty and does not bring in the "New Model" values.
        EXPECT_EQ(editorTexts(), QStringList(8, QString()));
        EXPECT_EQ(homeBox.currentIndex(), -1);
        EXPECT_EQ(taskBox.currentIndex(), -1);
    }
}

TEST_F(ModelsTabTest, DeleteWithoutSelection_ShowsPlainMessageOnly)
{
    // Seeding leaves no row selected, even though a model exists that could be deleted.
    seed({QStringLiteral("A")});

    click("ButtonDeleteModel");

    ASSERT_EQ(Dialogs::shownDialogs().size(), 1);
    EXPECT_EQ(Dialogs::shownDialogs().constFirst().message, QStringLiteral("Please select a model to delete."));
    EXPECT_EQ(Dialogs::shownDialogs().constFirst().type, Dialogs::DialogType::Plain);
    EXPECT_EQ(store.ModelList().size(), 1);
}

TEST_F(ModelsTabTest, KeyboardSelection_LoadsTheModelSoThatSaveWritesTheOneShown)
{
    seed({QStringLiteral("First"), QStringLiteral("Second"), QStringLiteral("Third")});
    QTest::mouseClick(list()->viewport(), Qt::LeftButton, {},
                      list()->visualRect(list()->model()->index(2, 0)).center());

    list()->setFocus();
    // Moves from row 2 to row 1 by keyboard alone. If the editor stayed at "Third", the save below
    // would write it over the second row and give First, Third, Third.
    QTest::keyClick(list(), Qt::Key_Up);
    ASSERT_EQ(selectedRow(), 1);
    EXPECT_EQ(field("edtName")->text(), QStringLiteral("Second"));
    EXPECT_EQ(field("edtAPIKey")->text(), QStringLiteral("KEY-Second"));

    click("ButtonSaveModel");
    EXPECT_EQ(savedNames(), names("First Second Third"));
    EXPECT_EQ(store.ModelList().at(2).APIKey, QStringLiteral("KEY-Third"));
}

TEST_F(ModelsTabTest, MoveButtons_ReorderSaveAtOnceAndKeepTheEntrySelected)
{
    // Each case starts from A B C D E. "ButtonUp" at row 3, for example, swaps D with C and gives
    // A B D C E with D selected at row 2. Moving up from the first row, moving down from the last
    // one, or moving with nothing selected (-1) changes nothing.
    const struct
    {
        const char *button;
        int selected;
        const char *order;
        int selectedAfter;
    } cases[] = {
        {"ButtonTop", 2, "C A B D E", 0},   {"ButtonBottom", 1, "A C D E B", 4},   {"ButtonUp", 3, "A B D C E", 2},
        {"ButtonDown", 0, "B A C D E", 1},  {"ButtonUp", 0, "A B C D E", 0},       {"ButtonDown", 4, "A B C D E", 4},
        {"ButtonTop", -1, "A B C D E", -1}, {"ButtonBottom", -1, "A B C D E", -1}, {"ButtonDown", -1, "A B C D E", -1},
    };
    for (const auto &c : cases) {
        SCOPED_TRACE(std::string(c.button) + " from row " + std::to_string(c.selected));
        while (!store.ModelList().isEmpty()) {
            store.DeleteModel(0);
        }
        seed({QStringLiteral("A"), QStringLiteral("B"), QStringLiteral("C"), QStringLiteral("D"), QStringLiteral("E")});
        if (c.selected >= 0) {
            selectRow(c.selected);
        }

        click(c.button);

        // Nothing clicks Save here, so the new order can be in the file only because the move
        // itself wrote it.
        EXPECT_EQ(savedNames(), names(c.order));
        EXPECT_EQ(selectedRow(), c.selectedAfter);
        if (c.selectedAfter >= 0) {
            // The selection follows the moved model and not its old row: the editor and the Home
            // box must show the model at its new place.
            EXPECT_EQ(field("edtName")->text(), names(c.order).at(c.selectedAfter));
            EXPECT_EQ(homeBox.currentIndex(), c.selectedAfter);
        }
    }
}

TEST_F(ModelsTabTest, RefreshModels_ReloadsFileAndSelectsFirstEverywhere)
{
    seed({QStringLiteral("A"), QStringLiteral("B")});
    // Another program replaces both models.
    ModelStore other(store.ModelsFile());
    other.LoadModels();
    // Index 0 is deleted twice because B moves up to it once A is gone.
    other.DeleteModel(0);
    other.DeleteModel(0);
    other.AddModel(model(QStringLiteral("X")));
    other.AddModel(model(QStringLiteral("Y")));
    other.SaveModels();

    click("ButtonRefreshModels");

    EXPECT_EQ(namesOf(store.ModelList()), names("X Y"));
    EXPECT_EQ(cellText(list(), 0, 0), QStringLiteral("X"));
    // Unlike RefreshModelList(), which leaves nothing selected, the button selects the first model
    // in the list and in both boxes.
    EXPECT_EQ(selectedRow(), 0);
    EXPECT_EQ(homeBox.currentIndex(), 0);
    EXPECT_EQ(taskBox.currentIndex(), 0);
    EXPECT_EQ(field("edtName")->text(), QStringLiteral("X"));
}

TEST_F(ModelsTabTest, EditModelsJson_OpensTheModelsFileInTheEditor)
{
    QStringList opened;
    setTextEditorHook([&](const QString &path) { opened.append(path); });

    click("ButtonEditModelsJson");
    // The hook refers to the local list above, so it has to be removed before the test ends and
    // that list is gone.
    setTextEditorHook({});

    EXPECT_EQ(opened, QStringList{store.ModelsFile()});
}

TEST_F(ModelsTabTest, EditModelsJson_WithNoProgramToOpenIt_SaysSo)
{
    // No desktop tools and no terminal editor: nothing on PATH, no $VISUAL or $EDITOR.
    const TempFolder emptyPath;
    const QByteArray path = qgetenv("PATH");
    const QByteArray visual = qgetenv("VISUAL");
    const QByteArray editor = qgetenv("EDITOR");
    // The folder is empty, so no program can be found by name, whatever is installed on the
    // machine.
    qputenv("PATH", emptyPath.path().toUtf8());
    qunsetenv("VISUAL");
    qunsetenv("EDITOR");

    click("ButtonEditModelsJson");

    // The environment belongs to the whole process, so it is restored before the first ASSERT can
    // end the test.
    qputenv("PATH", path);
    for (const auto &[name, value] : {std::pair{"VISUAL", visual}, std::pair{"EDITOR", editor}}) {
        // qgetenv() gives an empty value for a variable that was not set. Such a variable stays
        // unset and is not put back as an empty one.
        if (!value.isEmpty()) {
            qputenv(name, value);
        }
    }
    ASSERT_EQ(Dialogs::shownDialogs().size(), 1);
    EXPECT_EQ(Dialogs::shownDialogs().constFirst().type, Dialogs::DialogType::Error);
    // The message names the file, so the user can still open it by hand.
    EXPECT_TRUE(Dialogs::shownDialogs().constFirst().message.contains(store.ModelsFile()));
}

TEST_F(ModelsTabTest, Controls_HaveTheirHintsAndStartValues)
{
    // A new tab on which nothing has been clicked or loaded, so these are the values it is built
    // with.
    ModelsTab fresh(store, modelNames);
    EXPECT_EQ(testsupport::child<QLineEdit>(&fresh, "edtTemperature")->text(), QStringLiteral("0.1"));
    EXPECT_EQ(testsupport::child<NumberField>(&fresh, "edtMaxTokens")->text(), QStringLiteral("10000"));
    EXPECT_EQ(testsupport::child<NumberField>(&fresh, "edtConnTimeout")->text(), QStringLiteral("10"));
    // The start value is 600, while "New Model" fills in 120. The two are set separately, and a
    // change to one does not show in the test of the other.
    EXPECT_EQ(testsupport::child<NumberField>(&fresh, "edtRespTimeout")->text(), QStringLiteral("600"));
    EXPECT_EQ(testsupport::child<QLineEdit>(&fresh, "edtAPIKey")->echoMode(), QLineEdit::Password);
    EXPECT_TRUE(testsupport::child<QComboBox>(&fresh, "cmbModel")->isEditable());
    EXPECT_EQ(testsupport::child<QComboBox>(&fresh, "cmbModel")->maxVisibleItems(),
              20); // a service's long model list scrolls after 20 rows
    const struct
    {
        const char *button;
        const char *hint;
    } hints[] = {{"ButtonUp", "Up"},
                 {"ButtonDown", "Down"},
                 {"ButtonTop", "Top"},
                 {"ButtonBottom", "Bottom"},
                 {"ButtonListModels", "Refresh"}};
    // The hints are read from the fixture's own tab, not from the new one above.
    for (const auto &h : hints) {
        EXPECT_EQ(child<QToolButton>(h.button)->toolTip(), QLatin1StringView(h.hint));
    }
}

} // namespace
