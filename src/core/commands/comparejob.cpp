#include "commands/comparejob.h"

#include <cmath>

#include "commands/additions.h"
#include "commands/export.h"
#include "commands/import.h"
#include "commands/matchsettings.h"
#include "commands/run.h"

namespace tabrimo
{
std::optional<MatchOperator> operatorNamed(std::string_view name)
{
    for (const MatchOperator op :
        {MatchOperator::Equal, MatchOperator::Contains, MatchOperator::NotContains, MatchOperator::NotEqual})
        if (name == operatorText(op))
            return op;
    if (name == "equal")
        return MatchOperator::Equal;
    if (name == "contains")
        return MatchOperator::Contains;
    if (name == "not-contains")
        return MatchOperator::NotContains;
    if (name == "not-equal")
        return MatchOperator::NotEqual;
    return std::nullopt;
}

std::optional<int> similarityThresholdNamed(std::string_view text)
{
    bool percent = false;
    if (!text.empty() && text.back() == '%') {
        percent = true;
        text.remove_suffix(1);
    }
    double value = 0;
    if (text.empty() || text.find_first_not_of("0123456789.") != std::string_view::npos || !readsAsNumber(text, &value))
        return std::nullopt;
    if (percent || value > 1)
        value /= 100;
    const int permille = static_cast<int>(std::lround(value * 1000));
    if (permille < kMinSimilarityPermille || permille > 1000)
        return std::nullopt;
    return permille;
}

bool applyMatchSettings(Workspace &ws, Ui &ui, const CompareJob &job)
{
    // The settings as a user sets them in the panel, so that its rules hold.
    condition1Changed(ws, job.column);
    // The label cycles through the four operators: at most three clicks reach any of them (a
    // locked label or an unknown name would otherwise never get there).
    for (int clicks = 0; clicks < 4 && ws.settings.op1 != job.operator1; ++clicks)
        operator1Clicked(ws);
    if (ws.settings.op1 != job.operator1) {
        ui.message(messages::kTitle, messages::operatorNotSet(operatorText(job.operator1)));
        return false;
    }
    MatchSettings &s = ws.settings;
    if (!job.column2.empty() && s.condition2.enabled) {
        s.condition2.text = job.column2;
        if (job.operator2 != s.op2)
            operator2Clicked(ws);
        if (job.orConjunction != (s.join == Conjunction::Or))
            conjunctionClicked(ws);
    }
    if (job.allMatches && s.allEqual.enabled && !s.allEqual.checked)
        allEqualClicked(ws);
    s.options = job.options;
    if (!job.additionsFile.empty()) {
        ws.includeAdditionsBox.checked = true;
        // The editor's 导入 with the file chosen in its dialog.
        class Answering : public Ui
        {
        public:
            Answering(Ui &inner, std::string path)
                : m_inner(inner)
                , m_path(std::move(path))
            {
            }
            void message(std::string_view t, std::string_view x) override { m_inner.message(t, x); }
            int textWidth(std::string_view t, const std::string &f, int s) override
            {
                return m_inner.textWidth(t, f, s);
            }
            std::optional<std::string> openFile(const FileDialogOptions &) override { return m_path; }
            std::vector<std::string> openFiles(const FileDialogOptions &o) override { return m_inner.openFiles(o); }
            std::string chooseFolder(std::string_view t) override { return m_inner.chooseFolder(t); }
            std::optional<std::string> saveFile(const FileDialogOptions &o) override { return m_inner.saveFile(o); }
            bool question(std::string_view t, std::string_view x) override { return m_inner.question(t, x); }
            bool openWithDefaultApp(const std::string &p) override { return m_inner.openWithDefaultApp(p); }
            std::string clipboardText() override { return m_inner.clipboardText(); }
            void setClipboardText(std::string_view t) override { m_inner.setClipboardText(t); }

        protected:
            void processEvents() override { }

        private:
            Ui &m_inner;
            std::string m_path;
        } answering(ui, job.additionsFile);
        if (!importAdditions(ws, answering))
            return false;
    }
    return true;
}

JobOutcome runCompareJob(Workspace &ws, Ui &ui, const CompareJob &job)
{
    ws.legacyCodePage = job.legacyCodePage;
    // Both documents are read at once, each by its own helper; they are loaded in turn.
    PendingRead query(ws, Side::Query, job.queryDocument);
    PendingRead source(ws, Side::Source, job.sourceDocument);
    if (!importDocument(ws, ui, Side::Query, query))
        return JobOutcome::ImportFailed;
    if (!importDocument(ws, ui, Side::Source, source))
        return JobOutcome::ImportFailed;
    if (!applyMatchSettings(ws, ui, job))
        return JobOutcome::ImportFailed;

    compareExtractClicked(ws, ui);

    if (!job.output.empty() && exportResults(ws, ui).empty())
        return JobOutcome::ExportFailed;
    return JobOutcome::Completed;
}
} // namespace tabrimo
