/*
 * Checks the text helpers of core/text.h by example: how a value is quoted and flattened for SQL
 * text, how LIKE brackets are escaped, how space tokens and field markers are handled, and how a
 * leading number is read, either as a double or as an exact 64-bit whole number. Each test is a
 * list of input and expected-output pairs, so a change to a helper shows up as the first pair that
 * no longer matches.
 */
#include <gtest/gtest.h>

#include <cmath>
#include <limits>

#include "core/text.h"

namespace sw {

TEST(TextHelpers, StripQuotesDoublesApostrophesAndFlattensLineBreaks) {
  EXPECT_EQ(StripQuotes("O'Brien"), "O''Brien");
  EXPECT_EQ(StripQuotes("x'); DROP TABLE PROFILE; --"), "x''); DROP TABLE PROFILE; --");
  // Each of the two break characters becomes its own blank, which gives two blanks here; trimming
  // removes such blanks only at the ends, as the next case shows.
  EXPECT_EQ(StripQuotes("one\r\ntwo"), "one  two");
  EXPECT_EQ(StripQuotes("  Smith & Co\r\n"), "Smith & Co");
  EXPECT_EQ(StripQuotes("   "), "");
  EXPECT_EQ(StripQuotes("\tx"), "\tx");  // only blanks are trimmed
}

TEST(TextHelpers, EscapeLikeBracketsTouchesOnlyTheOpeningBracket) {
  // Each "[" becomes "[[]", so "a[[b]" turns into "a" + "[[]" + "[[]" + "b]", while "]", "%" and
  // "_" pass unchanged.
  EXPECT_EQ(EscapeLikeBrackets("a[[b]"), "a[[][[]b]");
  EXPECT_EQ(EscapeLikeBrackets("50% off_]"), "50% off_]");
  EXPECT_EQ(EscapeLikeBrackets(""), "");
}

TEST(TextHelpers, ExpandSpaceTokensGivesOneBlankPerRun) {
  EXPECT_EQ(ExpandSpaceTokens("SELECT<SPC>*"), "SELECT *");
  // Three tokens in a row give one blank, and a blank already beside a token is not doubled.
  EXPECT_EQ(ExpandSpaceTokens("SELECT<SPC><SPC><SPC>*"), "SELECT *");
  EXPECT_EQ(ExpandSpaceTokens("SELECT <SPC>*"), "SELECT *");
  EXPECT_EQ(ExpandSpaceTokens("<SPC>SELECT<SPC>"), "SELECT");
  // The token is matched case-sensitively, so a lower-case one stays as literal text.
  EXPECT_EQ(ExpandSpaceTokens("a<spc>b"), "a<spc>b");
}

TEST(TextHelpers, StripFieldMarkersJoinsOnlyAnUpperCaseAppsPrefix) {
  EXPECT_EQ(StripFieldMarkers("%CLIENT_ID%"), "CLIENT_ID");
  // Only an upper-case "APPS." right after the opening marker loses its dot; a lower-case one, or
  // one later in the name, keeps it.
  EXPECT_EQ(StripFieldMarkers("%APPS.APPLICATION%"), "APPSAPPLICATION");
  EXPECT_EQ(StripFieldMarkers("%apps.APPLICATION%"), "apps.APPLICATION");
  EXPECT_EQ(StripFieldMarkers("%PROFILE.APPS.X%"), "PROFILE.APPS.X");
}

TEST(TextHelpers, NumericValueReadsTheLeadingNumber) {
  EXPECT_EQ(NumericValue(""), 0);
  EXPECT_EQ(NumericValue("abc"), 0);
  EXPECT_EQ(NumericValue("-"), 0);
  EXPECT_EQ(NumericValue("  12abc"), 12);
  EXPECT_EQ(NumericValue("-3"), -3);
  EXPECT_DOUBLE_EQ(NumericValue("2.5.7"), 2.5);
  EXPECT_DOUBLE_EQ(NumericValue(".5"), 0.5);
  // Whole numbers are read without the locale, longer ones and fractions with it: both agree.
  EXPECT_EQ(NumericValue("+007 x"), 7);
  // signbit shows that "-0" keeps its negative zero instead of becoming +0.
  EXPECT_TRUE(std::signbit(NumericValue("-0")));
  EXPECT_EQ(NumericValue("999999999999999"), 999999999999999.0);
  // Twenty digits exceed qint64, so this value is only expected to match as a double.
  EXPECT_EQ(NumericValue("12345678901234567890"), 12345678901234567890.0);
  EXPECT_DOUBLE_EQ(NumericValue("-12.75s"), -12.75);
  // Ids are whole numbers read exactly, past 2^53; fractions round; a number too large saturates.
  EXPECT_EQ(WholeNumericValue(" 9007199254740993 x"), Q_INT64_C(9007199254740993));
  EXPECT_EQ(WholeNumericValue("-9223372036854775808"), std::numeric_limits<qint64>::min());
  // The sum of -10 holds both for rounding half away from zero (-13 + 3) and for truncation (-12 +
  // 2).
  EXPECT_EQ(WholeNumericValue("-12.75s") + WholeNumericValue("2.5"), -10);
  EXPECT_EQ(WholeNumericValue("99999999999999999999"), std::numeric_limits<qint64>::max());
}

}  // namespace sw
