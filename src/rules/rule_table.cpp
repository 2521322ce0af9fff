/*
 * Maps each rule field number to its SECTION_KEY, value form and built-in value through one static
 * table, which the free lookup functions search linearly. RuleRecords holds rules as fixed arrays
 * of field text, with rule 0 as an unused slot. RuleSqlTable holds the saved-SQL cache as rows
 * numbered from 1 over a zero-based vector, and both classes ignore reads and writes out of range.
 * HoldRule records a run's rule by library and name from the current table, and FindHeldRule must
 * follow each load to renumber it or mark it gone. SetRuleSqlBuffer keeps a blank-padded,
 * fixed-length copy of the last statement.
 */
#include "rules/rule_table.h"

#include <algorithm>

namespace sw {

namespace {

// One entry of the field table; defaultValue is the text RuleFieldDefault gives for that field.
struct FieldInfo {
  int number;
  const char* key;
  ValueForm form;
  const char* defaultValue;
};

// Every field that has rows of its own, with its value form and its value in the built-in rule.
constexpr FieldInfo kFields[] = {
    {field::RULE_VALUES, "RULE_VALUES", ValueForm::Text, "%APPLICATION.APPLICATION% <> 'FOLDER'"},
    {field::RULE_TEMPLATE, "RULE_TEMPLATE", ValueForm::Text, ""},
    {field::RULE_SECURITY, "RULE_SECURITY", ValueForm::Text,
     "%AUTHOR.PRIMARY_GROUP% = 127; %TYPIST.PRIMARY_GROUP% = 127; GROUP:DOCS_SUPERVISORS = 255; "
     "GROUP:DOCS_USERS = 63"},
    {field::RULE_FORM, "RULE_FORM", ValueForm::Text, "***DEFAULT FORM***"},
    {field::RULE_AUTO_CREATE_FOLDERS, "RULE_AUTO_CREATE_FOLDERS", ValueForm::Number, "1"},
    {field::RULE_CREATE_PUBLIC_FOLDERS, "RULE_CREATE_PUBLIC_FOLDERS", ValueForm::Number, "1"},
    {field::RULE_MOVE_INTO, "RULE_MOVE_INTO", ValueForm::Number, "0"},
    {field::RULE_ROOT_FOLDER, "RULE_ROOT_FOLDER", ValueForm::ShortText, ""},
    {field::RULE_PROFILE_INHERIT_SECURITY, "RULE_PROFILE_INHERIT_SECURITY", ValueForm::Number, "1"},
    {field::RULE_APPEND_TRUSTEES, "RULE_APPEND_TRUSTEES", ValueForm::Number, "1"},
    {field::RULE_WORKSPACE_AUTHOR, "RULE_WORKSPACE_AUTHOR", ValueForm::Number, "0"},
    {field::RULE_WORKSPACE_TYPIST, "RULE_WORKSPACE_TYPIST", ValueForm::Number, "0"},
    {field::RULE_AUTHOR_SOURCE, "RULE_AUTHOR_SOURCE", ValueForm::Text, "Default"},
    {field::RULE_MASTER_LIBRARY, "RULE_MASTER_LIBRARY", ValueForm::Number, "0"},
    {field::RULE_STACKWRIGHT_LEVEL, "RULE_STACKWRIGHT_LEVEL", ValueForm::Number, "0"},
    {field::RULE_STACKWRIGHT_TEXT, "RULE_STACKWRIGHT_TEXT", ValueForm::Text, ""},
    {field::RULE_WORKSPACE_AGE, "RULE_WORKSPACE_AGE", ValueForm::Number, "0"},
    {field::RULE_WORKSPACE_NAME, "RULE_WORKSPACE_NAME", ValueForm::Text, ""},
    {field::RULE_DOCTYPE_SOURCE, "RULE_DOCTYPE_SOURCE", ValueForm::Text, "Default"},
    {field::RULE_WORKSPACE_GROUP, "RULE_WORKSPACE_GROUP", ValueForm::Text, ""},
    {field::RULE_EMPTY_FOLDERS, "RULE_EMPTY_FOLDERS", ValueForm::Number, "0"},
    {field::RULE_QUICKSEARCH_AUTHOR, "RULE_QUICKSEARCH_AUTHOR", ValueForm::Number, "1"},
    {field::RULE_QUICKSEARCH_TYPIST, "RULE_QUICKSEARCH_TYPIST", ValueForm::Number, "1"},
    {field::RULE_QUICKSEARCH_FILTER, "RULE_QUICKSEARCH_FILTER", ValueForm::Number, "0"},
    {field::RULE_MASTERFOLDER_LIBRARY, "RULE_MASTERFOLDER_LIBRARY", ValueForm::Text, ""},
    {field::RULE_RETROACTIVE, "RULE_RETROACTIVE", ValueForm::Number, "0"},
    {field::RULE_QUICKSEARCH_RANGE, "RULE_QUICKSEARCH_RANGE", ValueForm::Number, "90"},
    {field::RULE_EMAIL_TEMPLATE, "RULE_EMAIL_TEMPLATE", ValueForm::Text, ""},
    {field::RULE_EMAIL_LEVEL, "RULE_EMAIL_LEVEL", ValueForm::Number, "0"},
    {field::RULE_MOVE_OK, "RULE_MOVE_OK", ValueForm::Number, "0"},
    {field::RULE_ADDPGLINKS, "RULE_ADDPGLINKS", ValueForm::Number, "0"},
    {field::RULE_ADDREMOTEITEMS, "RULE_ADDREMOTEITEMS", ValueForm::Number, "1"},
    {field::RULE_ADDLOCALITEMS, "RULE_ADDLOCALITEMS", ValueForm::Number, "1"},
    {field::RULE_PROFILE_FORM, "RULE_PROFILE_FORM", ValueForm::Text, "***DEFAULT FORM***"},
    {field::RULE_ADDLASTEDITEDBY, "RULE_ADDLASTEDITEDBY", ValueForm::Number, "0"},
    {field::RULE_PARSECHARACTERS, "RULE_PARSECHARACTERS", ValueForm::Text, ""},
    {field::RULE_PURPOSE, "RULE_PURPOSE", ValueForm::Text, "***All Modules***"},
    {field::RULE_OVERRIDERULEPARAMETERS, "RULE_OVERRIDERULEPARAMETERS", ValueForm::Number, "0"},
    {field::RULE_STACKWRIGHT_SQL_1, "RULE_STACKWRIGHT_SQL_1", ValueForm::RawText, ""},
    {field::RULE_STACKWRIGHT_SQL_2, "RULE_STACKWRIGHT_SQL_2", ValueForm::RawText, ""},
    {field::RULE_STACKWRIGHT_SQL_3, "RULE_STACKWRIGHT_SQL_3", ValueForm::RawText, ""},
    {field::RULE_EMAIL_NAME, "RULE_EMAIL_NAME", ValueForm::FirstSlice, ""},
    {field::RULE_EMAIL_LIBRARY, "RULE_EMAIL_LIBRARY", ValueForm::FirstSlice, ""},
};

// Returns null for field numbers with no entry (0, 1, 2, 44..50 and anything out of range), so
// callers fall back to empty text or ValueForm::None.
const FieldInfo* InfoOf(int fieldNumber) {
  for (const FieldInfo& info : kFields) {
    if (info.number == fieldNumber) return &info;
  }
  return nullptr;
}

}  // namespace

QString RuleFieldKey(int fieldNumber) {
  const FieldInfo* info = InfoOf(fieldNumber);
  return info ? QString::fromLatin1(info->key) : QString();
}

// The comparison is exact and case-sensitive, so "rule_template" or a key with trailing blanks
// gives 0.
int RuleFieldForKey(const QString& sectionKey) {
  for (const FieldInfo& info : kFields) {
    if (sectionKey == QLatin1String(info.key)) return info.number;
  }
  return 0;
}

ValueForm RuleFieldForm(int fieldNumber) {
  const FieldInfo* info = InfoOf(fieldNumber);
  return info ? info->form : ValueForm::None;
}

QString RuleFieldDefault(int fieldNumber) {
  // RuleName has no entry in kFields, so its value comes from DefaultRuleName; RULE_TEMPLATE's
  // value here is empty.
  if (fieldNumber == field::RuleName) return DefaultRuleName;
  const FieldInfo* info = InfoOf(fieldNumber);
  return info ? QString::fromLatin1(info->defaultValue) : QString();
}

void RuleRecords::Clear() {
  // One element, rule 0, so Count() is 0 and rule numbers start at 1.
  rules_ = QList<std::array<QString, field::Last + 1>>(1);
}

int RuleRecords::AddRule() {
  rules_.emplaceBack();
  // Count is size minus one, so the first AddRule after Clear returns 1.
  return Count();
}

QString RuleRecords::operator()(int fieldNumber, int rule) const {
  // Rule 0 passes the check and reads the placeholder record, which Clear and AddRule leave empty;
  // rule Count()+1 is rejected.
  if (rule < 0 || rule > Count() || fieldNumber < 0 || fieldNumber > field::Last) return QString();
  return rules_.at(rule)[fieldNumber];
}

void RuleRecords::Set(int fieldNumber, int rule, const QString& value) {
  if (rule < 0 || rule > Count() || fieldNumber < 0 || fieldNumber > field::Last) return;
  rules_[rule][fieldNumber] = value;
}

QString RuleSqlTable::operator()(int row, int column) const {
  // Rows are numbered from 1, so row r lives at rows_[r - 1]; column 0 passes the check but no
  // named column uses it.
  if (row < 1 || row > Count() || column < 0 || column > sqlcol::Last) return QString();
  return rows_[row - 1][column];
}

void RuleSqlTable::Set(int row, int column, const QString& value) {
  if (row < 1 || row > Count() || column < 0 || column > sqlcol::Last) return;
  rows_[row - 1][column] = value;
}

// Both keys are upper-cased once before the scan, and each row's cells are upper-cased per
// comparison; the first matching row wins.
int RuleSqlTable::Find(const QString& library, const QString& rule) const {
  const QString lib = library.toUpper();
  const QString name = rule.toUpper();
  for (int row = 1; row <= Count(); ++row) {
    const auto& r = rows_[row - 1];
    if (r[sqlcol::Library].toUpper() == lib && r[sqlcol::RuleName].toUpper() == name) return row;
  }
  return 0;
}

int RuleSqlTable::Add(const QString& library, const QString& rule) {
  // No lookup is made here, so callers such as CacheOwnSql run Find first and only Add when it
  // gives 0.
  rows_.emplace_back();
  rows_.back()[sqlcol::Library] = library;
  rows_.back()[sqlcol::RuleName] = rule;
  return Count();
}

void HoldRule(RuleState& rules, int rule) {
  const RuleRecords& table = rules.RuleTable;
  // Reset first, so an invalid rule number leaves nothing held and clears gone and unread from any
  // earlier rule.
  rules.RunningRule = HeldRule{};
  if (rule < 1 || rule > table.Count()) return;
  // The name is upper-cased to match FindHeldRule's comparison; the library is kept as the table
  // has it and later compared case-insensitively.
  rules.RunningRule = {table(field::RuleLibrary, rule), table(field::RuleName, rule).toUpper(), rule, false, false};
}

void FindHeldRule(RuleState& rules, const QString& loadedLibrary, bool rulesRead) {
  HeldRule& held = rules.RunningRule;
  // Cleared first: when the loaded table is another library's, the held rule keeps its library and
  // name but has no number.
  held.number = 0;
  // Nothing held, already gone, or another library: return with number 0 and gone unchanged.
  if (held.library.isEmpty() || held.gone || held.library.compare(loadedLibrary, Qt::CaseInsensitive) != 0) return;
  const RuleRecords& table = rules.RuleTable;
  for (int rule = 1; rule <= table.Count(); ++rule) {
    if (table(field::RuleName, rule).toUpper() != held.name) continue;
    if (table(field::RuleLibrary, rule).compare(held.library, Qt::CaseInsensitive) != 0) continue;
    held.number = rule;
    return;
  }
  // Reached only when the load was of the held rule's library and lacked it; unread records
  // whether the rules could not be read, since LoadLibraryRules passes false on a failed read.
  held.gone = true;
  held.unread = !rulesRead;
}

void SetRuleSqlBuffer(RuleState& rules, const QString& statement) {
  // Set for every rule at every rules load, nearly always to the same (often empty) statement:
  // a buffer that holds it already is left alone, else it is filled in place rather than made anew.
  QString& buffer = rules.RuleSqlBuffer;
  // A longer statement is kept whole.
  if (statement.size() > RuleSqlBufferLength) {
    // The buffer's length then differs from RuleSqlBufferLength, so the next shorter statement
    // refills it from blanks.
    buffer = statement;
    return;
  }
  static const QString blanks(RuleSqlBufferLength, QLatin1Char(' '));
  const qsizetype used = statement.size();
  // Example: for "SELECT 1" (8 characters), a 4096-character buffer whose first 8 characters match
  // and whose other 4088 are blanks is returned unchanged, with no write.
  if (buffer.size() == RuleSqlBufferLength && QStringView(buffer).left(used) == statement &&
      QStringView(buffer).mid(used) == QStringView(blanks).mid(used))
    return;
  // Brings a buffer of any other length, such as a long statement stored earlier, back to the
  // fixed length before filling it in place.
  if (buffer.size() != RuleSqlBufferLength) buffer = blanks;
  QChar* out = buffer.data();
  std::copy(statement.cbegin(), statement.cend(), out);
  // The blanks after the statement overwrite whatever a longer earlier statement left there.
  std::fill(out + used, out + RuleSqlBufferLength, QLatin1Char(' '));
}

}  // namespace sw
