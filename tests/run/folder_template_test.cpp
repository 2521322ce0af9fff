/*
 * Checks the folder-template helpers and the template parser against fixed inputs. The free
 * functions are tested directly: cutting a template to a number of levels, counting its levels,
 * reading the per-cycle maximum, prefixing tables with the owner placeholder and building the
 * table list. The TemplateParse fixture starts a rule through RuleSqlSession with a given template
 * and email template, then calls ParseFolderTemplate. It reads back the parsed item rows, numbered
 * from 1, each with a text and a kind. The kinds seen here are X for an item, / for a level
 * separator and empty for fixed text.
 */
#include <QLocale>

#include "run/folder_template.h"
#include "run/rule_sql_session.h"

namespace sw::test {
namespace {

// Four levels joined by three backslash separators, the shape that most tests below cut, count and
// parse.
const QString FirmMatters =
    QStringLiteral("%FIRM MATTERS% %\\% %MATTER.CLIENT_ID.CLIENT_ID% %\\% %MATTER.MATTER_ID% %\\% %DOCUMENTTYPE.TYPE_ID%");

// Here a limit of zero, a limit above the level count and a negative limit all return the template
// unchanged, since it ends in an item.
TEST(TemplateLevels, CutKeepsTheFirstLevelsAndDropsTheTrailingSeparator) {
  EXPECT_EQ(CutTemplateLevels(FirmMatters, 2), "%FIRM MATTERS% %\\% %MATTER.CLIENT_ID.CLIENT_ID%");
  EXPECT_EQ(CutTemplateLevels(FirmMatters, 1), "%FIRM MATTERS%");
  EXPECT_EQ(CutTemplateLevels(FirmMatters, 0), FirmMatters);
  EXPECT_EQ(CutTemplateLevels(FirmMatters, 9), FirmMatters);
  EXPECT_EQ(CutTemplateLevels(FirmMatters, -1), FirmMatters);
  // A trailing separator stays without a level limit and goes with one.
  EXPECT_EQ(CutTemplateLevels("%A% %\\%", 0), "%A% %\\%");
  // A limit of 5 or -3 cuts no level, yet it still removes the trailing separator that a limit of
  // 0 keeps.
  EXPECT_EQ(CutTemplateLevels("%A% %\\%", 5), "%A%");
  EXPECT_EQ(CutTemplateLevels("%A% %\\%", -3), "%A%");
  // Either form separates; mixed, whichever comes first.
  EXPECT_EQ(CutTemplateLevels("%A% %/% %B% %/% %C%", 2), "%A% %/% %B%");
  EXPECT_EQ(CutTemplateLevels("%A% %/% %B% %\\% %C%", 2), "%A% %/% %B%");
  EXPECT_EQ(CutTemplateLevels("%A% %\\% %B% %/% %C%", 1), "%A%");
}

TEST(TemplateLevels, CountsSeparatorsFollowedByMoreTemplate) {
  // A trailing separator with only blanks after it adds no level, so that case stays at 1.
  EXPECT_EQ(CountTemplateLevels(FirmMatters), 4);
  EXPECT_EQ(CountTemplateLevels("%A%"), 1);
  EXPECT_EQ(CountTemplateLevels("%A% %\\%   "), 1);
  EXPECT_EQ(CountTemplateLevels("%A% %/% %B% %\\% %C%"), 3);
}

TEST(TemplateLevels, PerCycleMaximum) {
  // Empty, zero, negative, above-10000 and non-numeric texts all fall back to 10000, whichever the
  // flag is.
  for (const char* text : {"", "0", "-5", "20000", "abc"}) {
    EXPECT_EQ(PerCycleMaximum(text, false), 10000) << text;
    EXPECT_EQ(PerCycleMaximum(text, true), 10000) << text;
  }
  EXPECT_EQ(PerCycleMaximum("250", false), 250);
  // A valid number is taken only without the flag; with the flag set the result is 0.
  EXPECT_EQ(PerCycleMaximum("250", true), 0);
  // Leading digits are read and the rest is ignored, so "12 folders" gives 12.
  EXPECT_EQ(PerCycleMaximum("12 folders", false), 12);
}

TEST(TemplateLevels, OwnerPlaceholderAndTableList) {
  // A bare table gets the [OWNER]. prefix, and an owner prefix in the given case is replaced by
  // it. One in another case is not recognised, so the placeholder goes in front of it.
  EXPECT_EQ(WithOwnerPlaceholder("CLIENT", "DOCSADM"), "[OWNER].CLIENT");
  EXPECT_EQ(WithOwnerPlaceholder("DOCSADM.CLIENT", "DOCSADM"), "[OWNER].CLIENT");
  EXPECT_EQ(WithOwnerPlaceholder("docsadm.client", "DOCSADM"), "[OWNER].docsadm.client");
  EXPECT_EQ(WithOwnerPlaceholder("[OWNER].CLIENT", "DOCSADM"), "[OWNER].CLIENT");
  QString list;
  // Entries are stored upper case and joined with a comma and a blank. A repeat in any case
  // returns false and adds nothing.
  EXPECT_TRUE(AddTableListEntry(list, "[OWNER].client"));
  EXPECT_TRUE(AddTableListEntry(list, "[OWNER].MATTER"));
  EXPECT_FALSE(AddTableListEntry(list, "[OWNER].CLIENT"));
  EXPECT_FALSE(AddTableListEntry(list, "[OWNER].matter"));
  EXPECT_EQ(list, "[OWNER].CLIENT, [OWNER].MATTER");
}

class TemplateParse : public RuleSqlSession {
 protected:
  // Only the template and email template of a fresh RuleSpec are set, so every other rule value
  // keeps RuleSpec's defaults.
  bool Parse(const QString& templateText, const QString& email = QString()) {
    RuleSpec spec;
    spec.templateText = templateText;
    spec.emailTemplate = email;
    Start(spec);
    return ParseFolderTemplate(cx);
  }
  QStringList Texts() const {
    QStringList out;
    // Rows run from 1 to Count, so Texts and Kinds line up row for row.
    for (int r = 1; r <= cx.runState.tmpl.ParsedTemplate.Count(); ++r) out << Item(r, TemplateItemText);
    return out;
  }
  QStringList Kinds() const {
    QStringList out;
    for (int r = 1; r <= cx.runState.tmpl.ParsedTemplate.Count(); ++r) out << Item(r, TemplateKind);
    return out;
  }
};

TEST_F(TemplateParse, SplitsLevelsIntoItemRows) {
  // With the per-cycle maximum at 250 and a four-level template, the parser is expected to set a
  // row budget of 1000.
  Options().maxFolders = "250";
  ASSERT_TRUE(Parse(FirmMatters));
  // The % markers are dropped and the blanks around each separator vanish, leaving seven rows that
  // alternate between item and separator.
  EXPECT_EQ(Texts(), QStringList({"FIRM MATTERS", "\\", "MATTER.CLIENT_ID.CLIENT_ID", "\\", "MATTER.MATTER_ID", "\\",
                                  "DOCUMENTTYPE.TYPE_ID"}));
  EXPECT_EQ(Kinds(), QStringList({"X", "/", "X", "/", "X", "/", "X"}));
  EXPECT_EQ(cx.runState.tmpl.TemplateLevelCount, 4);
  EXPECT_EQ(cx.runState.tmpl.RowBudget, 1000);
  EXPECT_TRUE(Log().contains("4 level(s) identified in the rule template"));
}

TEST_F(TemplateParse, LevelLimitCutsTheRulesTemplate) {
  RuleSpec spec;
  spec.templateText = FirmMatters;
  // The level limit cuts the rule's stored template itself, so the parser sees two levels and
  // three rows, and it logs the cut template.
  spec.level = 2;
  Start(spec);
  ASSERT_TRUE(ParseFolderTemplate(cx));
  EXPECT_EQ(cx.runState.rule.RULE_TEMPLATE, "%FIRM MATTERS% %\\% %MATTER.CLIENT_ID.CLIENT_ID%");
  EXPECT_EQ(cx.runState.tmpl.TemplateLevelCount, 2);
  EXPECT_EQ(cx.runState.tmpl.ParsedTemplate.Count(), 3);
  EXPECT_TRUE(Log().contains("Rule Template: %FIRM MATTERS% %\\% %MATTER.CLIENT_ID.CLIENT_ID%"));
}

// A template as long as the part of a rule's value that is read may have been cut there: said.
TEST_F(TemplateParse, ATemplateFillingWhatIsReadOfItIsSaid) {
  // Each level is 23 characters, so sixty of them cut to 1016 characters end partway through a
  // level. Only that text must print the warning on standard error; the short four-level template
  // prints nothing.
  const QString level = "%MATTER.MATTER_ID% %\\% ";
  for (const QString& text : {level.repeated(60).left(4 * 254), FirmMatters}) {
    testing::internal::CaptureStderr();
    ASSERT_TRUE(Parse(text));
    EXPECT_EQ(testing::internal::GetCapturedStderr().find("levels stored past them are not built") != std::string::npos, text != FirmMatters);
  }
}

TEST_F(TemplateParse, FixedTextKeepsItsBlanks) {
  // Fixed text between items keeps its blanks, here " - ", and the text after the last item
  // becomes a row of its own.
  ASSERT_TRUE(Parse("%MATTER.CLIENT_ID.CLIENT_ID% - %MATTER.MATTER_ID%tail"));
  EXPECT_EQ(Texts(), QStringList({"MATTER.CLIENT_ID.CLIENT_ID", " - ", "MATTER.MATTER_ID", "tail"}));
  EXPECT_EQ(Kinds(), QStringList({"X", "", "X", ""}));
}

TEST_F(TemplateParse, PercentWithoutPartnerEndsAtTheNextBlank) {
  // An unclosed % reads up to the next blank and becomes an item, with the rest as fixed text.
  // With no blank after it, the text becomes a row of empty kind.
  ASSERT_TRUE(Parse("%ABC DEF"));
  EXPECT_EQ(Texts(), QStringList({"ABC", "DEF"}));
  EXPECT_EQ(Kinds(), QStringList({"X", ""}));
  ASSERT_TRUE(Parse("%ABC"));
  EXPECT_EQ(Texts(), QStringList({"ABC"}));
  EXPECT_EQ(Kinds(), QStringList({""}));
}

TEST_F(TemplateParse, BuiltInItemsTakeTheirValues) {
  // Built-in names match whatever their case and are replaced by values: the library name, the
  // year, the two-digit month and day, a year-month-day date, and the locale's long date and month
  // name.
  ASSERT_TRUE(Parse("%library% %\\% %YEAR%-%MONTH% %\\% %DAY% %DATE% %TODAY% %MonthName%"));
  const QLocale locale = QLocale::system();
  const QDate day(2026, 3, 9);
  EXPECT_EQ(Texts(), QStringList({"LAWLIB", "\\", "2026", "-", "03", "\\", "09", "2026-03-09",
                                  locale.toString(day, QLocale::LongFormat), locale.monthName(3, QLocale::LongFormat)}));
  EXPECT_EQ(Item(1, TemplateKind), "X");
  EXPECT_EQ(Item(4, TemplateKind), "");
}

TEST_F(TemplateParse, EmailTemplateGetsOneReplacementPerItemRead) {
  ASSERT_TRUE(Parse("%MATTER.MATTER_ID%", "LIBRARY_DESC YEAR-YEAR@x"));
  // LIBRARY is replaced before LIBRARY_DESC is looked at; each name once per item read.
  EXPECT_EQ(cx.runState.tmpl.EmailTemplate, "LAWLIB_DESC 2026-YEAR@x");
  // The rule's own email template stays as written; only the working copy is filled.
  EXPECT_EQ(cx.runState.rule.RULE_EMAIL_TEMPLATE, "LIBRARY_DESC YEAR-YEAR@x");
  EXPECT_TRUE(Log().contains("eMail Template set to LAWLIB_DESC 2026-YEAR@x"));
  // Two more parses with the same email template log it only once.
  for (int rule = 0; rule < 2; ++rule) ASSERT_TRUE(Parse("%MATTER.MATTER_ID%", "mail@x"));  // the next rule's: not again
  EXPECT_EQ(Log().count("eMail Template set to mail@x"), 1);
  // Two items read give two replacements, so both YEARs are filled.
  ASSERT_TRUE(Parse("%A% %B%", "YEAR-YEAR"));
  EXPECT_EQ(cx.runState.tmpl.EmailTemplate, "2026-2026");
}

TEST_F(TemplateParse, LibraryPartMakesAnEmptyRowOnlyRightAfterAnItem) {
  // A {..} part at the start becomes an empty fixed-text row, as it does directly between two
  // items. After a blank it is not recognised, so the brace, DL and the closing brace become plain
  // rows.
  ASSERT_TRUE(Parse("{%DL%}%CLIENT_ID.CLIENT_ID%"));
  EXPECT_EQ(Texts(), QStringList({"", "CLIENT_ID.CLIENT_ID"}));
  EXPECT_EQ(Kinds(), QStringList({"", "X"}));
  ASSERT_TRUE(Parse("%A% {%DL%}"));
  EXPECT_EQ(Texts(), QStringList({"A", " {", "DL", "}"}));
  ASSERT_TRUE(Parse("%A%{LAWLIB}%B%"));
  EXPECT_EQ(Texts(), QStringList({"A", "", "B"}));
}

TEST_F(TemplateParse, ExternalLinkWithoutBarAddsItsTableOnce) {
  // A link without a bar is upper-cased into a column and its table. Using the same table again
  // adds nothing to the table list and it is logged only once; the second link records its row, 3,
  // as text.
  ASSERT_TRUE(Parse("%<client.client_name>% %\\% %<CLIENT.CLIENT_NAME>%"));
  EXPECT_EQ(cx.runState.lists.TableList, "[OWNER].CLIENT");
  EXPECT_EQ(cx.runState.lists.LastAddedTable, "[OWNER].CLIENT");
  EXPECT_EQ(Texts(), QStringList({"CLIENT.CLIENT_NAME", "\\", "CLIENT.CLIENT_NAME"}));
  EXPECT_EQ(Kinds(), QStringList({"", "/", ""}));
  ASSERT_EQ(cx.runState.tmpl.ExternalLinkTable.size(), 2u);
  EXPECT_EQ(cx.runState.tmpl.ExternalLinkTable[1].Item, "3");
  EXPECT_EQ(cx.runState.tmpl.ExternalLinkTable[1].Tables, "[OWNER].CLIENT");
  EXPECT_EQ(Log().count("Adding table (1): [OWNER].CLIENT"), 1);
  EXPECT_TRUE(Log().contains("Item #2: Columns [CLIENT.CLIENT_NAME] Tables [[OWNER].CLIENT] Joins []"));
}

TEST_F(TemplateParse, ExternalLinkParts) {
  // The first link's *NONE* column is not added, and its join loses the leading AND. A|B keeps
  // only column A. The empty link cannot be parsed, stays as the text <> and makes no link entry.
  // Tables named in bar links do not reach the table list.
  ASSERT_TRUE(Parse("%<*NONE*|[OWNER].CLIENT|AND CLIENT.SYSTEM_ID = PROFILE.CLIENT_ID>% %<A|B>% %<>%"));
  const auto& links = cx.runState.tmpl.ExternalLinkTable;
  ASSERT_EQ(links.size(), 2u);
  EXPECT_EQ(links[0].Columns, "");
  EXPECT_EQ(links[0].Tables, "[OWNER].CLIENT");
  EXPECT_EQ(links[0].Joins, "CLIENT.SYSTEM_ID = PROFILE.CLIENT_ID");
  EXPECT_EQ(links[1].Columns, "A");
  EXPECT_EQ(links[1].Tables, "");
  EXPECT_EQ(links[1].Joins, "");
  EXPECT_EQ(Texts(), QStringList({"", "A", "<>"}));
  EXPECT_EQ(Kinds(), QStringList({"", "", ""}));
  EXPECT_TRUE(cx.runState.lists.TableList.isEmpty());
  EXPECT_TRUE(Log().contains("Not adding column *NONE*"));
  EXPECT_TRUE(Log().contains("Unable to parse this external link (check syntax for template)"));
}

TEST_F(TemplateParse, EmptyTemplateUnticksTheRule) {
  // A template of blanks makes Parse return false, unticks the rule and logs the notice.
  EXPECT_FALSE(Parse("   "));
  EXPECT_FALSE(RuleTicked());
  EXPECT_TRUE(Log().contains("Notice: Unable to parse template string - cannot continue"));
}

TEST_F(TemplateParse, ListsOfThePreviousRuleAreGone) {
  ASSERT_TRUE(Parse("%<CLIENT.CLIENT_NAME>%"));
  // A select list and a qualifier are left over on purpose, so the next parse must clear them
  // along with the table list and the link table.
  cx.runState.lists.SelectList = "LEFT OVER";
  cx.runState.params.RuleQualifiers.push_back({});
  ASSERT_TRUE(Parse("%A%"));
  EXPECT_TRUE(cx.runState.lists.TableList.isEmpty());
  EXPECT_TRUE(cx.runState.lists.SelectList.isEmpty());
  EXPECT_TRUE(cx.runState.tmpl.ExternalLinkTable.empty());
  EXPECT_EQ(cx.runState.params.RuleQualifierCount(), 0);
}

}  // namespace
}  // namespace sw::test
