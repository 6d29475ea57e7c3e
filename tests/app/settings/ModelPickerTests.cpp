// The two model pickers of the settings window: their states against the
// preferences and the model catalogue, and the Models tab offscreen, chosen
// with the mouse.

#include "QmlViewFixture.h"

#include "ai/ModelPreferenceManager.h"
#include "app/settings/LLMModelPickerModel.h"
#include "app/settings/TranscriptionModelPickerModel.h"
#include "models/TranscriptionSettings.h"

#include <QSignalSpy>
#include <QTest>

using namespace quorvel;

namespace {

// Both keys come from the classes under test, so a check reads the very entry that a picker
// writes.
const QString transcriptionKey = QString::fromLatin1(TranscriptionSettings::preferenceKey);
const QString selectedModelKey = QString::fromLatin1(ModelPreferenceManager::selectedModelKey);

// Only the name matters to the sorting check; the id is its lower-case form and the other three
// fields stay empty.
AIModelInfo modelNamed(const char *name)
{
    return {QString::fromUtf8(name).toLower(), QString::fromUtf8(name), {}, {}, {}};
}

QStringList namesOf(const QList<AIModelInfo> &models)
{
    QStringList names;
    for (const AIModelInfo &model : models)
        names.append(model.name);
    return names;
}

} // namespace

// Serves two kinds of test: some build the picker models directly, others load the Models tab and
// work its items by object name. The tests that choose a model read the outcome back through
// stored(), so a label that changed without reaching the preferences is not enough.
class ModelPickerTest : public test::QmlViewFixture
{
protected:
    // Gives no value when the key was never set, which lets a test tell a default that is merely
    // shown from one that was written.
    std::optional<QString> stored(const QString &key) { return environment().preferences().stringValue(key); }

    // Opens the menu of a picker of the loaded view and clicks its row `index`.
    void chooseWithMouse(const QString &picker, int index)
    {
        click(child(picker));
        QQuickItem *row = menuRow(picker, index);
        // A fatal assertion in a helper leaves only the helper, so the caller's own checks still
        // run after a row is not found.
        ASSERT_TRUE(row && row->isVisible());
        click(row);
    }

    // The search starts at the picker, not at the root of the view: both pickers name their rows
    // choice0, choice1 and so on, and a wider search could return the other picker's row. A row
    // that does not exist gives null.
    QQuickItem *menuRow(const QString &picker, int index) const
    {
        return child(picker)->findChild<QQuickItem *>(QStringLiteral("choice%1").arg(index));
    }

    // The rows whose check mark shows when the picker's menu is opened.
    QList<int> checkedRows(const QString &picker, int rows)
    {
        // The menu has to be open first, because isVisible() also depends on the parents: a mark
        // inside a closed menu reads as hidden even on the chosen row. `rows` must not exceed the
        // rows the menu has, since each one is used without a check.
        click(child(picker));
        QList<int> checked;
        for (int index = 0; index < rows; ++index) {
            auto *mark = menuRow(picker, index)->findChild<QQuickItem *>(QStringLiteral("checkMark"));
            if (mark && mark->isVisible())
                checked.append(index);
        }
        // Escape closes the menu without choosing, so looking at the marks leaves the preference
        // alone and the next click on the picker opens the menu again.
        QTest::keyClick(child(picker)->window(), Qt::Key_Escape);
        settle(100);
        return checked;
    }
};

TEST_F(ModelPickerTest, TranscriptionPickerStoresTheRawValueAndShowsTheTitle)
{
    TranscriptionModelPickerModel picker;
    picker.setServices(&services());
    // The second picker is never told of a choice directly. It shares only the services with the
    // first, so whatever it shows after choose() came through the stored preference.
    TranscriptionModelPickerModel otherView;
    otherView.setServices(&services());
    QSignalSpy otherViewChanges(&otherView, &TranscriptionModelPickerModel::selectedChanged);
    // The default is shown but not written: the label and the check mark name row 0 while the
    // preference is still absent.
    EXPECT_FALSE(stored(transcriptionKey));
    EXPECT_EQ(picker.label(), "OpenAI Transcribe");
    EXPECT_EQ(picker.entryTitles(),
              (QStringList{"OpenAI Transcribe", "Groq Whisper V3 Large", "Groq Whisper V3 Turbo"}));
    EXPECT_EQ(picker.checkedIndex(), 0);

    // The title and the stored text differ on purpose in this row: the menu says "Groq Whisper V3
    // Turbo", the preference holds "Groq Whisper Large v3 Turbo".
    picker.choose(2);
    EXPECT_EQ(stored(transcriptionKey), "Groq Whisper Large v3 Turbo");
    EXPECT_EQ(picker.label(), "Groq Whisper V3 Turbo");
    EXPECT_EQ(picker.checkedIndex(), 2);
    EXPECT_EQ(otherViewChanges.count(), 1) << "every view bound to the preference follows";
    EXPECT_EQ(otherView.label(), "Groq Whisper V3 Turbo");

    // Rows run from 0 to 2, so 3 is the first index past the end.
    picker.choose(3);
    EXPECT_EQ(stored(transcriptionKey), "Groq Whisper Large v3 Turbo") << "a row that does not exist changes nothing";
}

TEST_F(ModelPickerTest, TranscriptionPickerMatchesStoredTextExactly)
{
    // The label and the check mark fall back differently. Text that matches no raw value shows the
    // first title but checks no row (-1), whereas with nothing stored at all row 0 is checked.
    const struct
    {
        const char *stored;
        const char *label;
        int checkedIndex;
    } cases[] = {
        {"Groq Whisper V3 Large", "Groq Whisper V3 Large", 1},
        {"Groq Whisper V3 Turbo", "OpenAI Transcribe", -1}, // the title, not the raw value
        {"openai", "OpenAI Transcribe", -1},
        {"", "OpenAI Transcribe", -1},
    };
    for (const auto &test : cases) {
        // The text is stored before the picker exists, so each case tests what a picker reads at
        // the start, not how it follows a change.
        environment().preferences().setValue(transcriptionKey, QString::fromUtf8(test.stored));
        TranscriptionModelPickerModel picker;
        picker.setServices(&services());
        EXPECT_EQ(picker.label(), test.label) << test.stored;
        EXPECT_EQ(picker.checkedIndex(), test.checkedIndex) << test.stored;
    }

    TranscriptionModelPickerModel picker;
    picker.setServices(&services());
    picker.choose(0);
    EXPECT_EQ(stored(transcriptionKey), "OpenAI") << "choosing replaces an invalid value";
    EXPECT_EQ(picker.checkedIndex(), 0);
}

TEST_F(ModelPickerTest, ModelMenuIsSortedByNameIgnoringCaseWithoutReorderingTheCatalogue)
{
    // A comparison that minded case would put the capitals first: Gamma, Zeta, alpha, beta.
    EXPECT_EQ(namesOf(LLMModelPickerModel::menuOrder(
                  {modelNamed("Zeta"), modelNamed("alpha"), modelNamed("Gamma"), modelNamed("beta")})),
              (QStringList{"alpha", "beta", "Gamma", "Zeta"}));

    ModelPreferenceManager preferences;
    LLMModelPickerModel picker;
    picker.setServices(&services());
    picker.setPreferences(&preferences);
    // Names are compared character by character, not as numbers: "GPT OSS 120B" precedes "GPT OSS
    // 20B" because 1 sorts before 2, and "DeepSeek V4 Pro" precedes "DeepSeek V4.1 Flash" because
    // a space sorts before a full stop. Ignoring case also keeps Gemini ahead of GPT.
    EXPECT_EQ(
        picker.entryTitles(),
        (QStringList{"Claude Haiku 5.5 — Anthropic", "Claude Opus 5.5 — Anthropic", "Claude Sonnet 5.5 — Anthropic",
                     "DeepSeek V4 Pro — DeepSeek", "DeepSeek V4.1 Flash — DeepSeek", "Gemini 3.8 Flash — Gemini",
                     "GPT 6 Luna — OpenAI", "GPT 6.1 Sol — OpenAI", "GPT OSS 120B — Groq", "GPT OSS 20B — Groq",
                     "Qwen 3.8 27B — Groq"}));
    // The menu sorts a copy; the manager's list must keep the catalogue's own order.
    EXPECT_EQ(preferences.availableModels(), ModelPreferenceManager::catalogue());
    // The label leaves out the provider that the menu title carries, and 8 is the model's row in
    // the sorted menu, counted from 0.
    EXPECT_EQ(picker.label(), "GPT OSS 120B");
    EXPECT_EQ(picker.checkedIndex(), 8);
}

TEST_F(ModelPickerTest, ChoosingAModelStoresItsIdAndAnUnknownIdShowsModel)
{
    // Stored before the manager is built, so the manager starts with an id that the catalogue
    // lacks. The picker then says "Model" and checks nothing, instead of naming a default as the
    // transcription picker does.
    environment().preferences().setValue(selectedModelKey, QStringLiteral("a-model-from-elsewhere"));
    ModelPreferenceManager preferences;
    LLMModelPickerModel picker;
    picker.setServices(&services());
    picker.setPreferences(&preferences);
    // Attached after both setters, so that only changes caused by choosing are counted.
    QSignalSpy menuChanges(&picker, &LLMModelPickerModel::menuChanged);
    EXPECT_EQ(picker.label(), "Model");
    EXPECT_EQ(picker.checkedIndex(), -1);

    // The index is a row of the sorted menu, where Claude Sonnet 5.5 comes third, not a position
    // in the catalogue.
    picker.choose(2);
    EXPECT_EQ(stored(selectedModelKey), "claude-sonnet-5-5");
    EXPECT_EQ(preferences.selectedModelId(), "claude-sonnet-5-5");
    EXPECT_EQ(picker.label(), "Claude Sonnet 5.5");
    EXPECT_EQ(picker.checkedIndex(), 2);
    EXPECT_EQ(menuChanges.count(), 1);

    picker.choose(2);
    EXPECT_EQ(menuChanges.count(), 1) << "choosing the checked model again changes nothing visible";
    picker.choose(-1);
    EXPECT_EQ(preferences.selectedModelId(), "claude-sonnet-5-5");
}

TEST_F(ModelPickerTest, TheModelsTabChoosesWithTheMouseAndMarksTheChoice)
{
    services().modelSettings().setDefaultLocalModel(false); // the cloud picker is in use
    ASSERT_TRUE(load(QStringLiteral("settings/ModelSettings.qml"), {}, QSize(560, 620)))
        << m_warnings.join('\n').toStdString();
    EXPECT_EQ(child("llmModelPicker")->property("text").toString(), "GPT OSS 120B");
    EXPECT_EQ(child("transcriptionModelPicker")->property("text").toString(), "OpenAI Transcribe");

    chooseWithMouse(QStringLiteral("transcriptionModelPicker"), 2);
    EXPECT_EQ(stored(transcriptionKey), "Groq Whisper Large v3 Turbo");
    EXPECT_EQ(child("transcriptionModelPicker")->property("text").toString(), "Groq Whisper V3 Turbo");
    // The count passed is the number of rows in the menu, 3 here and 11 for the language models. A
    // single entry in the result also proves that the old row lost its mark.
    EXPECT_EQ(checkedRows(QStringLiteral("transcriptionModelPicker"), 3), QList<int>{2});

    chooseWithMouse(QStringLiteral("llmModelPicker"), 0);
    EXPECT_EQ(stored(selectedModelKey), "claude-haiku-5-5");
    EXPECT_EQ(child("llmModelPicker")->property("text").toString(), "Claude Haiku 5.5");
    EXPECT_EQ(checkedRows(QStringLiteral("llmModelPicker"), 11), QList<int>{0});
    EXPECT_TRUE(m_warnings.isEmpty()) << m_warnings.join('\n').toStdString();
}

// In both editions: a key of another form is said beside its own field, in
// the row of its service, and the other rows say nothing.
TEST_F(ModelPickerTest, TheModelsTabSaysBesideItsFieldWhyAKeyWasNotKept)
{
    for (const AppInfo::Edition edition : {AppInfo::Edition::Meeting, AppInfo::Edition::Lecture}) {
        restartAs(edition);
        ASSERT_TRUE(load(QStringLiteral("settings/ModelSettings.qml"), {}, QSize(560, 720)))
            << m_warnings.join('\n').toStdString();
        // The number at the end of an item's name is the index of its service: 4 is Groq and 0 is
        // OpenAI.
        QQuickItem *groqProblem = child("keyProblem4");
        QQuickItem *openAIProblem = child("keyProblem0");
        ASSERT_TRUE(groqProblem && openAIProblem);
        EXPECT_FALSE(groqProblem->isVisible());

        QQuickItem *field = child("keyField4");
        // Setting the property does not count as finishing an edit, so the signal that commits the
        // key is raised by hand.
        field->setProperty("text", QStringLiteral("gsk_0000"));
        QMetaObject::invokeMethod(field, "editingFinished");
        settle(50);

        EXPECT_TRUE(groqProblem->isVisible()) << int(edition);
        EXPECT_EQ(groqProblem->property("text").toString(),
                  QStringLiteral("Not kept: Groq keys have the form v2|<8 hexadecimal digits>|<16 characters>."));
        EXPECT_FALSE(openAIProblem->isVisible());
        EXPECT_EQ(field->property("text").toString(), QStringLiteral("gsk_0000")) << "kept in the field to correct";
        keep(render(),
             edition == AppInfo::Edition::Lecture ? QStringLiteral("settings-models-key-refused-lectorix")
                                                  : QStringLiteral("settings-models-key-refused"));
        // Said right of every service's name, a vowel's ("a OpenAI key") too.
        QQuickItem *openAIField = child("keyField0");
        openAIField->setProperty("text", QStringLiteral("sk-proj-0000"));
        QMetaObject::invokeMethod(openAIField, "editingFinished");
        settle(50);
        EXPECT_EQ(openAIProblem->property("text").toString(),
                  QStringLiteral("Not kept: OpenAI keys have the form v2|<8 hexadecimal digits>|<16 characters>."));
        EXPECT_TRUE(m_warnings.isEmpty()) << m_warnings.join('\n').toStdString();
        // The view is taken down before the next pass restarts the application as the other
        // edition.
        unload();
    }
}
