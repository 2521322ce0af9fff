/*
 * Tests the rules tree of libraries and their rules, and the library switching around it, through
 * the app handlers on a test DM server with a scripted UI. A test first changes the server's
 * libraries: it adds rule rows to TARN_SETTINGS, drops that table or takes away folder rights.
 * Only then does it call Begin, which starts the session and builds the tree. It then loads a
 * library node's rules, or presses keys and menu items, and checks the nodes, the current library,
 * the status label, the log and the boxes shown. Nodes are addressed by index, and each library
 * node holds a "[]" placeholder child until its rules are loaded.
 */
#include <gtest/gtest.h>

#include "app/handlers.h"
#include "app_session.h"
#include "core/session.h"

namespace sw {
namespace {

using test::SaveProductSetting;

// A logged-on session with LAWLIB current and the tree as start-up leaves it.
class RulesTreeTest : public ::testing::Test {
 protected:
  // The session is not started here, so a test can still change the server before it calls Begin.
  void SetUp() override { cx.dm = server.Components(); }
  // Builds the tree as start-up leaves it: LAWLIB is current, and both libraries are ticked with
  // an unticked placeholder each. The idle status text is set here so tests can check that it is
  // restored after a switch.
  void Begin() {
    ASSERT_TRUE(StartFusion(cx));
    cx.app.StatusOwnerForm = StatusWindow::Main;
    lawlib = AddLibrary("LAWLIB");
    oralib = AddLibrary("ORALIB");
    cx.ui->SetLibraryMenu({"LAWLIB", "ORALIB"});
    cx.ui->SetStatusLabel(StatusWindow::Main, "Waiting for user input");
  }
  // Adds a ticked top-level node (parent -1) with a "[]" child under it and returns the library
  // node's index. The placeholder is added right after it, which is why oralib + 1 is ORALIB's
  // placeholder.
  int AddLibrary(const QString& name) {
    const int node = cx.ui->AddRulesNode(-1, name, QString(), true);
    cx.ui->AddRulesNode(node, "[]", QString(), false);
    return node;
  }
  // Returns the texts of the node's direct children, in the order the UI lists them.
  QStringList ChildTexts(int node) {
    QStringList texts;
    for (int child : cx.ui->RulesNodeChildren(node)) texts << cx.ui->RulesNode(child).text;
    return texts;
  }
  // Scans every node index and returns the first node whose text matches, or -1 when none does.
  // When two nodes share a text, the lower index wins.
  int NodeOf(const QString& text) {
    for (int i = 0; i < cx.ui->RulesNodeCount(); ++i)
      if (cx.ui->RulesNode(i).text == text) return i;
    return -1;
  }
  // Returns an empty string when the session has no current library.
  QString Current() { return cx.session.CurrentLibrary ? cx.session.CurrentLibrary->Name() : QString(); }
  // Adds two TARN_SETTINGS rows under master key QUILLMARK, both with the rule name as SUB_KEY:
  // one RULE_TEMPLATE row and one RULE_PURPOSE row.
  void AddRule(const QString& library, const QString& rule, const QString& purpose) {
    server.Exec(library, "INSERT INTO TARN_SETTINGS (MASTER_KEY, SECTION_KEY, SUB_KEY, CHAR_VAL) VALUES ('QUILLMARK', "
                         "'RULE_TEMPLATE', '" + rule + "', '%MATTER.CLIENT_ID.CLIENT_ID%')");
    server.Exec(library, "INSERT INTO TARN_SETTINGS (MASTER_KEY, SECTION_KEY, SUB_KEY, CHAR_VAL) VALUES ('QUILLMARK', "
                         "'RULE_PURPOSE', '" + rule + "', '" + purpose + "')");
  }
  // Always sets the User.CreateFolder property to '0'. Only when keepSupervisorGroup is false does
  // it also move ADMIN's primary group to DOCS_USERS, so the supervisor case loses the property
  // alone.
  void WithdrawFolderRights(const QString& library, bool keepSupervisorGroup) {
    if (!keepSupervisorGroup)
      server.Exec(library, "UPDATE PEOPLE SET PRIMARY_GROUP = (SELECT SYSTEM_ID FROM GROUPS WHERE GROUP_ID = 'DOCS_USERS') "
                           "WHERE USER_ID = 'ADMIN'");
    server.Exec(library, "UPDATE DM_PROPERTIES SET VALUE = '0' WHERE NAME = 'User.CreateFolder'");
  }
  const std::vector<ShownMessage>& Shown() { return cx.scripted->shown; }

  test::IsolatedSettings settings;
  test::DmTestServer server;
  test::AppTestContext cx;
  // These stay -1 until Begin adds the library nodes.
  int lawlib = -1, oralib = -1;
};

TEST_F(RulesTreeTest, FirstExpansionLoadsAnotherLibraryAndSwitchesBack) {
  // The stored "0" for ORALIB's CLIENT MATTERS makes that rule node come up unticked, while the
  // library node itself stays ticked.
  SaveProductSetting(cx, "Rules", "ORALIB:CLIENT MATTERS", "0");
  Begin();
  // The run walks the nodes by number: the window's expansion adds none while it works, its own load does.
  cx.run.TaskRunning = true;
  // While a task runs, the expand handler returns false and leaves the placeholder in place.
  EXPECT_FALSE(TVRules_Expand(cx, oralib));
  EXPECT_EQ(ChildTexts(oralib), QStringList({"[]"}));
  // The explicit load switches to ORALIB to read its rules and must then switch back. The checks
  // below confirm the library, rule table, status text and pointer that LAWLIB had.
  cx.LoadRulesOfLibraryNode(oralib);
  EXPECT_EQ(ChildTexts(oralib), QStringList({"CLIENT MATTERS"}));
  EXPECT_FALSE(cx.ui->RulesNode(NodeOf("CLIENT MATTERS")).checked);  // stored "0"
  EXPECT_TRUE(cx.ui->RulesNode(oralib).checked);
  EXPECT_EQ(Current(), "LAWLIB");
  EXPECT_EQ(cx.rules.RuleTable(field::RuleLibrary, 1), "LAWLIB");  // the rule table is LAWLIB's again
  EXPECT_EQ(cx.ui->StatusLabel(StatusWindow::Main), "Waiting for user input");
  EXPECT_EQ(cx.ui->MousePointer(), Pointer::Default);
  EXPECT_TRUE(test::PlainLog(cx).contains("Setting 1 rule(s) for Node ORALIB"));
}

// Once the placeholder has been replaced, a second load neither adds nodes nor writes a log line.
TEST_F(RulesTreeTest, ExpandingALoadedLibraryAgainChangesNothing) {
  Begin();
  cx.LoadRulesOfLibraryNode(oralib);
  const int nodes = cx.ui->RulesNodeCount();
  const QString logBefore = cx.LogText();
  cx.LoadRulesOfLibraryNode(oralib);
  EXPECT_EQ(cx.ui->RulesNodeCount(), nodes);
  EXPECT_EQ(cx.LogText(), logBefore);  // no switch, nothing logged
}

// Neither added rule gets a node, but the log counts them with the seeded one: 1 + 2 = 3 rules.
TEST_F(RulesTreeTest, HiddenRulesGetNoNodeButAreCounted) {
  AddRule("ORALIB", "OLD *DELETED*", "***All Modules***");
  AddRule("ORALIB", "CLEANUP", "Nightly maintenance");
  Begin();
  cx.LoadRulesOfLibraryNode(oralib);
  EXPECT_EQ(ChildTexts(oralib), QStringList({"CLIENT MATTERS"}));
  EXPECT_TRUE(test::PlainLog(cx).contains("Setting 3 rule(s) for Node ORALIB"));
}

// A library without TARN_SETTINGS keeps no children and loses its tick, and the session goes back
// to LAWLIB.
TEST_F(RulesTreeTest, LibraryWithoutSettingsTableIsLoadedEmptyAndUnticked) {
  server.Exec("ORALIB", "DROP TABLE TARN_SETTINGS");
  Begin();
  cx.LoadRulesOfLibraryNode(oralib);
  EXPECT_TRUE(ChildTexts(oralib).isEmpty());
  EXPECT_FALSE(cx.ui->RulesNode(oralib).checked);
  EXPECT_TRUE(test::PlainLog(cx).contains("Warning: Tarn_Settings table not found in library ORALIB"));
  EXPECT_EQ(Current(), "LAWLIB");
}

// Without folder rights the user gets exactly one exclamation box, and the library is left empty
// and unticked.
TEST_F(RulesTreeTest, UserWithoutFolderRightsIsToldAndTheLibraryUnticked) {
  WithdrawFolderRights("ORALIB", false);
  Begin();
  cx.LoadRulesOfLibraryNode(oralib);
  ASSERT_EQ(Shown().size(), 1u);
  EXPECT_EQ(Shown()[0].text, "Error: ADMIN does not have rights to manage folders in library ORALIB");
  EXPECT_EQ(Shown()[0].icon, MsgIcon::Exclamation);
  EXPECT_TRUE(ChildTexts(oralib).isEmpty());
  EXPECT_FALSE(cx.ui->RulesNode(oralib).checked);
  EXPECT_EQ(Current(), "LAWLIB");
}

// The same property change with ADMIN still in its own group shows no box and lists the rule.
TEST_F(RulesTreeTest, SupervisorsPassWithoutTheFolderRights) {
  WithdrawFolderRights("ORALIB", true);
  Begin();
  cx.LoadRulesOfLibraryNode(oralib);
  EXPECT_TRUE(Shown().empty());
  EXPECT_EQ(ChildTexts(oralib), QStringList({"CLIENT MATTERS"}));
}

// ADMIN loses the rights in LAWLIB itself, yet loading the current library shows no box.
TEST_F(RulesTreeTest, TheCurrentLibraryIsListedWithoutTheChecks) {
  WithdrawFolderRights("LAWLIB", false);
  Begin();
  cx.LoadRulesOfLibraryNode(lawlib);
  EXPECT_TRUE(Shown().empty());
  EXPECT_EQ(ChildTexts(lawlib), QStringList({"CLIENT MATTERS"}));
}

// Unlike another library (see the test above), the current library keeps its tick when it has no
// settings table.
TEST_F(RulesTreeTest, CurrentLibraryWithoutRulesKeepsItsTick) {
  server.Exec("LAWLIB", "DROP TABLE TARN_SETTINGS");
  Begin();
  cx.LoadRulesOfLibraryNode(lawlib);
  EXPECT_TRUE(ChildTexts(lawlib).isEmpty());
  EXPECT_TRUE(cx.ui->RulesNode(lawlib).checked);
  EXPECT_TRUE(test::PlainLog(cx).contains("No rules found in library LAWLIB"));
}

// Key code 116 is F5 and 115 is F4, and the last argument is the shift state. F5 opens the editor
// only on a rule node. The first F5 appends one cache row with empty SQL and passes its 1-based
// index as text, and a second F5 on the same rule reuses that row.
TEST_F(RulesTreeTest, F5OpensTheEditorAndAddsTheCacheRowOnce) {
  Begin();
  cx.LoadRulesOfLibraryNode(oralib);
  const int rule = NodeOf("CLIENT MATTERS");
  const int rowsBefore = cx.rules.RuleSqlCount();

  cx.ui->SelectRulesNode(oralib);
  TVRules_KeyDown(cx, 116, 0);
  EXPECT_TRUE(cx.editorOpened.empty());  // a library node

  cx.ui->SelectRulesNode(rule);
  TVRules_KeyDown(cx, 115, 0);
  EXPECT_TRUE(cx.editorOpened.empty());  // F4

  TVRules_KeyDown(cx, 116, 1);  // Shift+F5 acts as F5
  ASSERT_EQ(cx.editorOpened.size(), 1u);
  EXPECT_EQ(cx.editorOpened[0].library, "ORALIB");
  EXPECT_EQ(cx.editorOpened[0].rule, "CLIENT MATTERS");
  EXPECT_EQ(cx.rules.RuleSqlCount(), rowsBefore + 1);
  EXPECT_EQ(cx.editorOpened[0].sqlIndex, QString::number(rowsBefore + 1));
  EXPECT_EQ(cx.rules.RuleSqlCache(rowsBefore + 1, sqlcol::Sql), "");

  TVRules_KeyDown(cx, 116, 0);
  ASSERT_EQ(cx.editorOpened.size(), 2u);
  EXPECT_EQ(cx.rules.RuleSqlCount(), rowsBefore + 1);
  EXPECT_EQ(cx.editorOpened[1].sqlIndex, QString::number(rowsBefore + 1));

  cx.ui->SetToolsEnabled(false);  // as while the test-data generator works
  TVRules_KeyDown(cx, 116, 0);
  EXPECT_EQ(cx.editorOpened.size(), 2u);
}

// Every node flips, placeholders included, and the rule unticked beforehand comes up ticked. A
// second toggle must restore the exact list of states.
TEST_F(RulesTreeTest, ToggleInvertsEveryNodeAndTwiceRestores) {
  Begin();
  cx.LoadRulesOfLibraryNode(lawlib);
  cx.ui->SetRulesNodeChecked(NodeOf("CLIENT MATTERS"), false);
  std::vector<bool> before;
  for (const RulesTreeNode& n : cx.ui->controls.rulesTree) before.push_back(n.checked);
  MNToggleLibs_Click(cx);
  EXPECT_FALSE(cx.ui->RulesNode(lawlib).checked);
  EXPECT_TRUE(cx.ui->RulesNode(NodeOf("CLIENT MATTERS")).checked);
  EXPECT_TRUE(cx.ui->RulesNode(oralib + 1).checked);  // the placeholder too
  MNToggleLibs_Click(cx);
  std::vector<bool> after;
  for (const RulesTreeNode& n : cx.ui->controls.rulesTree) after.push_back(n.checked);
  EXPECT_EQ(after, before);
}

// Menu index 1 is ORALIB. Picking it switches the session, the label and the rule table, and
// restores the idle status, but does not load ORALIB's rules into the tree.
TEST_F(RulesTreeTest, LibraryMenuSwitchesAndRestoresTheStatus) {
  Begin();
  MNLibList_Click(cx, 1);
  EXPECT_EQ(Current(), "ORALIB");
  EXPECT_EQ(cx.ui->controls.libraryName, "ORALIB");
  EXPECT_EQ(cx.rules.RuleTable(field::RuleLibrary, 1), "ORALIB");
  EXPECT_EQ(cx.ui->StatusLabel(StatusWindow::Main), "Waiting for user input");
  EXPECT_EQ(cx.ui->MousePointer(), Pointer::Default);
  EXPECT_TRUE(cx.ui->RulesNodeChildren(oralib).size() == 1);  // the tree is not changed
}

// Index 0 is the current library, so no events are pumped and nothing switches.
TEST_F(RulesTreeTest, ChoosingTheCurrentLibraryDoesNothing) {
  Begin();
  const int pumps = cx.scripted->pumpCount;
  MNLibList_Click(cx, 0);
  EXPECT_EQ(cx.scripted->pumpCount, pumps);
  EXPECT_EQ(Current(), "LAWLIB");
}

// Button 1 pops nothing up, and neither does button 2 with the tools disabled. Button 2 also pops
// nothing up while a task runs, or after a stop request before the run ends. Only with all of
// these clear does the pop-up appear, and pick 1 switches to ORALIB.
TEST_F(RulesTreeTest, OnlyTheRightButtonPopsTheLibraryMenuUp) {
  Begin();
  cx.recording->pick = 1;
  LabelLibraryName_MouseUp(cx, 1, 0, 10, 10);
  EXPECT_EQ(cx.recording->popUps, 0);
  EXPECT_EQ(Current(), "LAWLIB");
  cx.ui->SetToolsEnabled(false);  // no switch under a task that works in the current library
  LabelLibraryName_MouseUp(cx, 2, 0, 10, 10);
  EXPECT_EQ(cx.recording->popUps, 0);
  cx.ui->SetToolsEnabled(true);
  // Nor during a run, also once a stop is asked for and the row in hand completes.
  for (const bool running : {true, false}) {
    cx.run.TaskRunning = running;
    cx.run.StopRequested = !running;
    LabelLibraryName_MouseUp(cx, 2, 0, 10, 10);
    EXPECT_EQ(cx.recording->popUps, 0);
  }
  cx.run.StopRequested = false;
  LabelLibraryName_MouseUp(cx, 2, 0, 10, 10);
  EXPECT_EQ(cx.recording->popUps, 1);
  EXPECT_EQ(Current(), "ORALIB");
}

}  // namespace
}  // namespace sw
