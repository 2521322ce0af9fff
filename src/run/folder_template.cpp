// The first pass over a rule's folder template: the level cut, the rule's log lines, the level
// count and the item table. Column paths are resolved afterwards (column_paths.cpp).
#include "run/folder_template.h"

#include <QDate>
#include <QLocale>
#include <array>
#include <utility>

#include "core/log.h"
#include "core/sql.h"
#include "core/text.h"
#include "rules/rule_table.h"
#include "run/run.h"
#include "run/run_context.h"

namespace sw {

namespace {

// Both separator forms are three characters long, and CutTemplateLevels steps over them and chops
// them with a literal 3, so a separator of another length would need those steps changed too.
const QString BackSeparator = QStringLiteral("%\\%");
const QString SlashSeparator = QStringLiteral("%/%");
// PerCycleMaximum uses this both as the ceiling and as the value for any count it cannot use.
constexpr qint64 MostFoldersPerCycle = 10000;

bool EndsWithSeparator(const QString& text) {
  return text.endsWith(BackSeparator) || text.endsWith(SlashSeparator);
}

// The position of the first separator of either form, -1 for none.
qsizetype FirstSeparator(const QString& text) {
  const qsizetype back = text.indexOf(BackSeparator);
  const qsizetype slash = text.indexOf(SlashSeparator);
  if (back < 0) return slash;
  if (slash < 0) return back;
  // When both forms occur, the earlier one wins: in "a%/%b%\%c" the slash form at 1 comes before
  // the back form at 5, so 1 is returned.
  return std::min(back, slash);
}

// Counts the separators of one form that have non-blank text anywhere after them. This leaves
// trailing separators out: in "A%\%B%\%" only the first is counted, because nothing is left after
// the second.
int CountAfter(const QString& templateText, const QString& separator) {
  int count = 0;
  QString copy = templateText;
  for (qsizetype at = copy.indexOf(separator); at >= 0; at = copy.indexOf(separator)) {
    copy = TrimBlanks(copy.mid(at + separator.size()));
    if (!copy.isEmpty()) ++count;
  }
  return count;
}

// The built-in items in the order they are checked, with their values for this pass.
using BuiltIns = std::array<std::pair<QString, QString>, 10>;

// The date comes from the run's clock, not the system clock. With no current library, the three
// library names and the description are empty.
BuiltIns BuiltInValues(RunContext& cx) {
  const QDate today = cx.runState.control.Now().date();
  const dm::DmLibraryPtr& library = cx.session.CurrentLibrary;
  const QString name = library ? library->Name() : QString();
  const QString description = library ? library->Description() : QString();
  const QLocale locale = QLocale::system();
  // The entries are checked in this order. Only the first nine reach the e-mail template, so
  // TODAY, the tenth, is applied to items alone.
  return {{
      {QStringLiteral("LIBRARY"), name},
      {QStringLiteral("DATE"), today.toString(QStringLiteral("yyyy-MM-dd"))},
      {QStringLiteral("YEAR"), today.toString(QStringLiteral("yyyy"))},
      {QStringLiteral("MONTH"), today.toString(QStringLiteral("MM"))},
      {QStringLiteral("DAY"), today.toString(QStringLiteral("dd"))},
      {QStringLiteral("MONTHNAME"), locale.monthName(today.month(), QLocale::LongFormat)},
      {QStringLiteral("LIBRARY_DESC"), description},
      {QStringLiteral("DOCUMENT_LIBRARY"), name},
      {QStringLiteral("FOLDER_LIBRARY"), name},
      {QStringLiteral("TODAY"), locale.toString(today, QLocale::LongFormat)},
  }};
}

// Replaces a built-in item by its value and, names 1 to 9, the first occurrence of each name in
// the e-mail template; every item read gives each name one more replacement there.
void ApplyBuiltIns(RunContext& cx, const BuiltIns& builtIns, int row) {
  TemplateState& t = cx.runState.tmpl;
  for (size_t i = 0; i < builtIns.size(); ++i) {
    const auto& [name, value] = builtIns[i];
    // Matches the whole item text, ignoring case. Once an item has been replaced, later names are
    // compared against the value, not the name.
    if (t.ParsedTemplate(row, TemplateItemText).compare(name, Qt::CaseInsensitive) == 0) {
      t.ParsedTemplate.Set(row, TemplateItemText, value);
      // BuiltInRows holds each row at most once, however many names match it.
      if (!t.BuiltInRows.contains(row)) t.BuiltInRows << row;
    }
    const bool inEmail = i < 9;
    if (inEmail && !t.EmailTemplate.isEmpty()) {
      // Case-sensitive, and only one occurrence per name on each call.
      const qsizetype at = t.EmailTemplate.indexOf(name);
      if (at >= 0) t.EmailTemplate.replace(at, name.size(), TrimBlanks(value));
    }
    // Checked after every name, so each change to the e-mail template is logged once, right after
    // the name that caused it.
    if (t.EmailTemplate != t.LastLoggedEmailTemplate) {
      LogThenHyphens(cx, QStringLiteral("eMail Template set to ") + t.EmailTemplate);
      t.LastLoggedEmailTemplate = t.EmailTemplate;
    }
  }
}

// A link written without "|": the columns are the whole text, the table everything before its
// last dot.
void ExtractLinkTable(RunContext& cx, const QString& linkText, ExternalLink& link) {
  SourceListState& lists = cx.runState.lists;
  LogThenHyphens(cx, QStringLiteral("Extracting table from ") + linkText);
  link.Columns = linkText;
  // For "PROFILE.AUTHOR" the last dot is at 7, so the table is "PROFILE" and the columns are the
  // whole text. With no dot, no table is recorded.
  const qsizetype lastDot = linkText.lastIndexOf(QLatin1Char('.'));
  QString table = lastDot < 0 ? QString() : linkText.left(lastDot);
  if (!table.isEmpty()) {
    table = WithOwnerPlaceholder(table, cx.library.DatabaseOwner);
    // The list match ignores case, so a table already listed in any case is not added again.
    if (!TableListed(lists.TableList, table)) {
      LogThenHyphens(cx, QStringLiteral("Adding table (1): ") + table);
      AddTableListEntry(lists.TableList, table);
      lists.LastAddedTable = table.toUpper();
    }
  }
  link.Tables = table;
  // The link was pushed before this call, so the first link of a rule is logged as Item #1.
  const int number = static_cast<int>(cx.runState.tmpl.ExternalLinkTable.size());
  LogThenHyphens(cx, QStringLiteral("Item #") + FormatNumber(number) + QStringLiteral(": Columns [") + link.Columns +
                  QStringLiteral("] Tables [") + link.Tables + QStringLiteral("] Joins [") + link.Joins +
                  QStringLiteral("]"));
  // The markers are cleared only after logging, so the log still shows them. They match because
  // AddExternalLink has already upper-cased the text.
  if (link.Columns == QLatin1String("*NONE*") || link.Columns == QLatin1String("*EMPTY*")) link.Columns.clear();
}

// A link with "|": columns, then optionally tables and joins.
void SplitLinkParts(RunContext& cx, const QString& linkText, ExternalLink& link) {
  // For "A.X, B.Y | A, B | A.K = B.K" the columns are "A.X, B.Y", the tables are "A, B" and the
  // joins are "A.K = B.K".
  const qsizetype bar = linkText.indexOf(QLatin1Char('|'));
  QString columns = TrimBlanks(linkText.left(bar));
  const QString rest = TrimBlanks(linkText.mid(bar + 1));
  if (columns != QLatin1String("*NONE*") && columns != QLatin1String("NULL")) {
    LogThenHyphens(cx, QStringLiteral("Column(s) added are ") + columns);
  } else {
    LogThenHyphens(cx, QStringLiteral("Not adding column ") + columns);
    columns.clear();
  }
  link.Columns = columns;
  const qsizetype second = rest.indexOf(QLatin1Char('|'));
  // With a single bar, Tables and Joins keep the empty values of the freshly pushed link.
  if (second < 0) return;
  link.Tables = TrimBlanks(rest.left(second));
  link.Joins = TrimBlanks(rest.mid(second + 1));
  if (!link.Tables.isEmpty()) LogThenHyphens(cx, QStringLiteral("Table(s) to be added are ") + link.Tables);
  if (link.Joins.isEmpty()) return;
  // Only the first leading word that matches is stripped. The text is already upper case, so the
  // template may write these words in any case.
  for (const QString& lead : {QStringLiteral("AND "), QStringLiteral("OR "), QStringLiteral("WHERE ")}) {
    if (!link.Joins.startsWith(lead)) continue;
    link.Joins = TrimBlanks(link.Joins.mid(lead.size()));
    break;
  }
  LogThenHyphens(cx, QStringLiteral("Join(s) to be added are ") + link.Joins);
}

// An item "%<...>%": recorded in ExternalLinkTable; the row keeps the link's columns and no kind.
void AddExternalLink(RunContext& cx, int row, const QString& itemText) {
  TemplateState& t = cx.runState.tmpl;
  const QString upper = TrimBlanks(itemText).toUpper();
  // Drops the outer angle brackets: "<PROFILE.AUTHOR>" gives "PROFILE.AUTHOR".
  const QString linkText = TrimBlanks(upper.mid(1, upper.size() - 2));
  if (linkText.isEmpty()) {
    LogThenHyphens(cx, QStringLiteral("Warning: Unable to parse this external link (check syntax for template)"));
    // No link is recorded in this case, and the row keeps the text as written.
    t.ParsedTemplate.Set(row, TemplateItemText, itemText);
    return;
  }
  LogMessage(cx, QStringLiteral("Special handling for an external link:"));
  LogThenHyphens(cx, linkText);
  // Pushed before it is filled, so the log numbering in ExtractLinkTable counts this link.
  t.ExternalLinkTable.push_back({});
  ExternalLink& link = t.ExternalLinkTable.back();
  link.Item = FormatNumber(row);
  if (linkText.contains(QLatin1Char('|')))
    SplitLinkParts(cx, linkText, link);
  else
    ExtractLinkTable(cx, linkText, link);
  // The row's text becomes the link's columns, which may be empty. No TemplateKind is set.
  t.ParsedTemplate.Set(row, TemplateItemText, link.Columns);
}

// Reads one "%"-item into `row`: an external link, or a column path whose text may be a built-in.
void AddPercentItem(RunContext& cx, const BuiltIns& builtIns, int row, const QString& itemText) {
  const QString upper = TrimBlanks(itemText).toUpper();
  if (upper.startsWith(QLatin1Char('<')) && upper.endsWith(QLatin1Char('>'))) {
    AddExternalLink(cx, row, itemText);
    return;
  }
  TemplateTable& items = cx.runState.tmpl.ParsedTemplate;
  // The raw text must be in the row before ApplyBuiltIns, which reads and replaces it there.
  items.Set(row, TemplateItemText, itemText);
  ApplyBuiltIns(cx, builtIns, row);
  const QString text = items(row, TemplateItemText);
  // A separator "%\%" or "%/%" reaches this point as the item "\" or "/", which marks a level
  // boundary with the kind "/". Every other item gets "X".
  const bool separator = text == QLatin1String("\\") || text == QLatin1String("/");
  items.Set(row, TemplateKind, separator ? QStringLiteral("/") : QStringLiteral("X"));
}

// Splits the cut template into item rows, left to right.
void ExtractItems(RunContext& cx, const QString& templateText) {
  TemplateTable& items = cx.runState.tmpl.ParsedTemplate;
  const BuiltIns builtIns = BuiltInValues(cx);
  QString work = templateText;
  while (!TrimBlanks(work).isEmpty()) {
    int row = items.AddRow();
    if (work.startsWith(QLatin1Char('{'))) {
      // A library part names where the folders belong; the run makes them in the rule's library.
      work = TrimBlanks(work.mid(1));
      const qsizetype close = work.indexOf(QLatin1Char('}'));
      // Without a closing brace, the text after "{" stays in the work text and is read as items.
      if (close >= 0) work = TrimBlanks(work.mid(close + 1));
      continue;
    }
    const qsizetype percent = work.indexOf(QLatin1Char('%'));
    // Text with no "%" left becomes one literal row, and reading stops.
    if (percent < 0) {
      items.Set(row, TemplateItemText, work);
      return;
    }
    // Literal text before a "%" gets a row of its own. For "A%\%B" this gives row 1 "A", row 2 "\"
    // with kind "/", and row 3 "B".
    if (!TrimBlanks(work.left(percent)).isEmpty()) {
      items.Set(row, TemplateItemText, work.left(percent));
      row = items.AddRow();
    }
    work = work.mid(percent + 1);
    QString itemText;
    const qsizetype close = work.indexOf(QLatin1Char('%'));
    if (close >= 0) {
      itemText = TrimBlanks(work.left(close));
      work = work.mid(close + 1);
    } else {
      // An item without a closing "%" ends at the first blank. With no blank either, the rest,
      // without its "%", is stored as literal text.
      const qsizetype blank = work.indexOf(QLatin1Char(' '));
      if (blank < 0) {
        items.Set(row, TemplateItemText, work);
        return;
      }
      itemText = TrimBlanks(work.left(blank));
      work = work.mid(blank + 1);
    }
    AddPercentItem(cx, builtIns, row, itemText);
  }
}

void LogRule(RunContext& cx, const QString& cutTemplate) {
  const RuleWorkingValues& rule = cx.runState.rule;
  // The parameters are logged only when the rule does not override them.
  if (rule.RULE_OVERRIDERULEPARAMETERS == 0)
    LogMessage(cx, QStringLiteral("Rule Parameters: ") + rule.RULE_VALUES);
  else
    LogThenHyphens(cx, QStringLiteral("Not using Rule Parameters"));
  LogMessage(cx, QStringLiteral("Rule Template: ") + cutTemplate);
  LogMessage(cx, QStringLiteral("Rule Security: ") + rule.RULE_SECURITY);
  LogMessage(cx, QStringLiteral("Rule Form: ") + rule.RULE_FORM);
  if (!rule.RULE_STACKWRIGHT_TEXT.isEmpty())
    LogMessage(cx, QStringLiteral("Rule Stackwright Text: ") + rule.RULE_STACKWRIGHT_TEXT);
  SetStatus(cx, QStringLiteral("Parsing Rule Template ") + cutTemplate);
  LogMessage(cx, HyphenLine);
}

// Everything built for the previous rule goes before this rule's items are read.
void ResetRuleLists(RunContext& cx) {
  // Must run before ExtractItems, which appends to these tables. The e-mail template is not reset
  // here; ParseFolderTemplate reloads it afterwards.
  TemplateState& t = cx.runState.tmpl;
  t.ParsedTemplate.Clear();
  t.BuiltInRows.clear();
  t.ExternalLinkTable.clear();
  cx.runState.lists = SourceListState{};
  cx.runState.params = RuleParameterState{};
  RuleStatementState& s = cx.runState.statement;
  s.ParameterClause.clear();
  s.FromTable.clear();
  s.WhereText.clear();
  s.RuleStatement.clear();
}

}  // namespace

QString CutTemplateLevels(const QString& templateText, int levels) {
  // Zero keeps the template unchanged, trailing separators included. A negative count keeps every
  // level but still trims trailing separators.
  if (levels == 0) return templateText;
  QString result;
  QString remaining = templateText;
  int counted = 0;
  while (!remaining.isEmpty() && (levels < 0 || counted < levels)) {
    const qsizetype at = FirstSeparator(remaining);
    if (at < 0) {
      result += remaining;
      break;
    }
    // The separator stays in the result so that the kept levels remain separated.
    result += remaining.left(at + 3);
    remaining = remaining.mid(at + 3);
    ++counted;
  }
  // For "A %\% B %/% C" with 2 levels, the loop yields "A %\% B %/%". This step then removes the
  // trailing "%/%" and the blank before it, giving "A %\% B".
  while (EndsWithSeparator(result)) {
    result.chop(3);
    while (result.endsWith(QLatin1Char(' '))) result.chop(1);
  }
  return result;
}

int CountTemplateLevels(const QString& templateText) {
  // For "A%\%B%/%C" each form adds one, giving 3 levels. A template with no separators has 1
  // level.
  return 1 + CountAfter(templateText, BackSeparator) + CountAfter(templateText, SlashSeparator);
}

qint64 PerCycleMaximum(const QString& maxFoldersText, bool initialize) {
  // A count of zero or less, or above 10000, gives 10000 even when initializing. Otherwise
  // initializing gives 0: "500" yields 500, or 0 with initialize.
  const qint64 n = static_cast<qint64>(NumericValue(maxFoldersText));
  if (n <= 0 || n > MostFoldersPerCycle) return MostFoldersPerCycle;
  return initialize ? 0 : n;
}

QString WithOwnerPlaceholder(const QString& table, const QString& databaseOwner) {
  if (table.startsWith(OwnerPlaceholder)) return table;
  const QString ownerPrefix = databaseOwner + QLatin1Char('.');
  // The owner prefix is matched case-sensitively. With owner "OWN", "OWN.PROFILE" becomes the
  // placeholder followed by "PROFILE". Any other name simply gets the placeholder in front.
  if (!databaseOwner.isEmpty() && table.startsWith(ownerPrefix))
    return OwnerPlaceholder + TrimBlanks(table.mid(ownerPrefix.size()));
  return OwnerPlaceholder + table;
}

bool TableListed(const QString& tableList, const QString& entry) {
  const QString list = tableList.toUpper();
  const QString e = entry.toUpper();
  // Ignores case. An entry counts as listed when it ends the list or is followed by a comma.
  return list.endsWith(e) || list.contains(e + QLatin1Char(','));
}

bool AddTableListEntry(QString& tableList, const QString& entry) {
  if (TableListed(tableList, entry)) return false;
  // Appending upper-cases the whole list and joins entries with ", ". False means the entry was
  // already listed and nothing changed.
  tableList = tableList.isEmpty() ? entry.toUpper() : tableList.toUpper() + QStringLiteral(", ") + entry.toUpper();
  return true;
}

namespace {

// A rule's value is read from the library in four parts of 254 characters: a template stored
// longer is cut there, and its further levels would be dropped without a word.
constexpr qsizetype RuleValueReadLength = 4 * 254;

void TellTemplateReadInPart(RunContext& cx) {
  const RuleWorkingValues& rule = cx.runState.rule;
  // The root folder that the load put before the stored template is not part of what was read.
  const QString root = TrimBlanks(cx.rules.RuleTable(field::RULE_ROOT_FOLDER, cx.rules.RunningRule.number));
  // A 1030-character template under an 8-character root counts as 1016 stored characters, which
  // reaches the limit and warns.
  const qsizetype stored = rule.RULE_TEMPLATE.size() - (root.isEmpty() ? 0 : root.size() + 6);
  if (stored < RuleValueReadLength) return;
  WarnLoudly(cx, QStringLiteral("Warning: the template of rule ") + rule.RuleName + QStringLiteral(" in library ") +
                     rule.LibraryName + QStringLiteral(" fills the ") + FormatNumber(RuleValueReadLength) +
                     QStringLiteral(" characters read of a rule's value: levels stored past them are not built"));
}

}  // namespace

bool ParseFolderTemplate(RunContext& cx) {
  RuleWorkingValues& rule = cx.runState.rule;
  TemplateState& t = cx.runState.tmpl;
  const RunOptions options = cx.ui->Options();
  // Must run before the cut below, which would hide the template's full length.
  TellTemplateReadInPart(cx);
  const QString cut = CutTemplateLevels(rule.RULE_TEMPLATE, rule.RULE_STACKWRIGHT_LEVEL);
  // The cut template stands for the rule's template for the rest of this rule's processing.
  rule.RULE_TEMPLATE = cut;
  t.CycleMaximum = PerCycleMaximum(options.maxFolders, options.initialize);
  LogRule(cx, cut);
  // Comes after LogRule and before the levels are counted and the items read.
  ResetRuleLists(cx);

  t.TemplateLevelCount = CountTemplateLevels(cut);
  // For example, 3 levels with the default maximum give 30000.
  t.RowBudget = t.TemplateLevelCount * t.CycleMaximum;
  LogThenHyphens(cx, FormatNumber(t.TemplateLevelCount) + QStringLiteral(" level(s) identified in the rule template"));

  // Reloaded for each rule, because ApplyBuiltIns rewrites this copy.
  t.EmailTemplate = rule.RULE_EMAIL_TEMPLATE;
  ExtractItems(cx, cut);
  if (t.ParsedTemplate.Count() > 0) return true;
  LogThenHyphens(cx, QStringLiteral("Notice: Unable to parse template string - cannot continue"));
  // The rule is unticked only when it has a node in the rule tree.
  if (rule.RuleNode >= 0) UntickAfterFailure(cx, rule.RuleNode);
  return false;
}

}  // namespace sw
