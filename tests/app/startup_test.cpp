/*
 * Tests Form_Load, the start-up handler, on a context wired to a test DM server. The settings, the
 * DM registry file (named by STACKWRIGHT_REGISTRY) and the program folder are separate for each
 * test. Start runs Form_Load with the given command line. When start-up ends the program, Start
 * catches the ProgramEnded exception, keeps its exit code and returns true. Tests set product
 * settings, server rows or environment variables first. After the start they read back the
 * options, the tree, the window geometry, the log, the boxes shown and the saved settings. Some
 * tests then build a second context on the same server to check what a later start does.
 */
#include <gtest/gtest.h>

#include <QFile>
#include <QFileInfo>

#include "app/handlers.h"
#include "app/version_texts.h"
#include "core/session.h"
#include "app_session.h"
#include "platform/dm/dm_server.h"

namespace sw {
namespace {

using test::ProductSetting;
using test::ProgramEnded;
using test::SaveProductSetting;

// The single character the captions put after "Quillmark".
const QString TM = QString(QChar(0x2122));

class StartupTest : public ::testing::Test {
 protected:
  // The program path lies in an empty temporary folder, so no read-me is found beside it unless a
  // test writes one. The log goes into the context's own folder.
  void SetUp() override {
    cx.dm = server.Components();
    cx.window.startup.ProgramPath = programFolder.path() + QStringLiteral("/stackwright");
    SaveProductSetting(cx, "General", "LogFile", cx.dir.path() + "/test.log");
  }
  // Start-up with the given command line; true when it ended the program.
  bool Start(const QString& arguments = QString()) {
    cx.window.startup.Arguments = arguments;
    try {
      Form_Load(cx);
    } catch (const ProgramEnded& ended) {
      // Keeps the code the program ended with, which the failure tests compare to
      // ExitStartupFailed or ExitDone.
      exitStatus = ended.code;
      return true;
    }
    return false;
  }
  // Stays -1 when start-up returned normally.
  int exitStatus = -1;
  UiControls& Controls() { return cx.ui->controls; }
  RunOptions Options() { return cx.ui->Options(); }
  const std::vector<ShownMessage>& Shown() { return cx.scripted->shown; }
  QString Marker(const QString& key) { return cx.settings->GetSetting("TARN", "General", key, "<none>"); }

  test::IsolatedSettings settings;
  test::DmTestServer server;
  // Start-up reads the DM version and patch level from this file. Pointing the variable at a file
  // that does not exist leaves both empty.
  test::ScopedEnv registry{"STACKWRIGHT_REGISTRY", server.Path() + "/registry.ini"};
  QTemporaryDir programFolder;
  test::AppTestContext cx;
};

// With no saved settings every option shows its default. Each library gets a ticked node followed
// by an unticked "[]" child whose parent is the library's index, for example tree[3].parent == 2.
TEST_F(StartupTest, FirstStartShowsTheDefaultsAndEveryLibraryWithAPlaceholder) {
  ASSERT_FALSE(Start());
  const RunOptions o = Options();
  EXPECT_FALSE(o.loop);
  EXPECT_TRUE(o.addNewDocs);
  EXPECT_FALSE(o.pauseTime);
  EXPECT_TRUE(cx.ui->VerboseLogging());
  EXPECT_FALSE(cx.ui->DisplayErrors());
  EXPECT_EQ(o.loopDelay, "0");
  EXPECT_EQ(o.maxFolders, "0");
  EXPECT_EQ(o.pauseStart, "12:00");
  EXPECT_EQ(o.pauseDayNames,
            QStringList({"Sunday", "Monday", "Tuesday", "Wednesday", "Thursday", "Friday", "Saturday"}));
  EXPECT_EQ(o.pauseDayChecked, std::vector<bool>(7, true));

  const auto& tree = Controls().rulesTree;
  ASSERT_EQ(tree.size(), 4u);
  EXPECT_EQ(tree[0].text, "LAWLIB");
  EXPECT_EQ(tree[0].parent, -1);
  EXPECT_TRUE(tree[0].checked);
  EXPECT_EQ(tree[1].text, "[]");
  EXPECT_FALSE(tree[1].checked);
  EXPECT_EQ(tree[2].text, "ORALIB");
  EXPECT_EQ(tree[3].parent, 2);
  EXPECT_EQ(Controls().libraryMenu, QStringList({"LAWLIB", "ORALIB"}));
}

// Sizes are in twips on a 28800 x 16200 screen. The width is 4830, so left = (28800 - 4830) / 2 =
// 11985. The top is (16200 - 9135) / 2 = 3532.5, which is why a 0.5 tolerance is used.
TEST_F(StartupTest, FirstStartCentresTheWindowAndHandsOverToIt) {
  ASSERT_FALSE(Start());
  const Ui::TwipsRect r = cx.ui->MainGeometry();
  EXPECT_EQ(r.width, 4830);
  EXPECT_EQ(r.height, 9135);
  EXPECT_EQ(r.left, (28800 - 4830) / 2);
  EXPECT_NEAR(r.top, (16200 - 9135) / 2.0, 0.5);
  const Ui::StartupControls& w = cx.ui->startupControls;
  EXPECT_EQ(w.mainCaption, "Quillmark" + TM + " Stackwright For OpenText eDocs");
  EXPECT_EQ(cx.app.AppTitle, "Quillmark" + TM + " Stackwright for OpenText eDOCS");
  EXPECT_TRUE(w.mainVisible);
  EXPECT_TRUE(w.mainEnabled);
  EXPECT_FALSE(w.splashShown);
  EXPECT_FALSE(w.readmeVisible);  // no read-me beside the program
  EXPECT_EQ(w.logDirToolTip, cx.dir.path() + "/test.log");
  EXPECT_EQ(cx.app.StatusOwnerForm, StatusWindow::Main);
  EXPECT_EQ(cx.ui->StatusLabel(StatusWindow::Main), "Waiting for user input");
  EXPECT_TRUE(Shown().empty());
  EXPECT_EQ(cx.session.CurrentLibrary->Name(), "LAWLIB");
  EXPECT_EQ(cx.session.MachineName, "TESTPC");
  EXPECT_EQ(ProductSetting(cx, "General", "IsRunning"), "0");
  EXPECT_EQ(ProductSetting(cx, "General", "Path"), cx.window.startup.ProgramPath);
}

// The version comes from the registry file: "5.3.1" with patch "6". It appears in the start line
// of the log and on the splash, and the splash shows the build line once.
TEST_F(StartupTest, LogsTheStartAndTheStartedLineWithBuildAndDmVersion) {
  ASSERT_FALSE(Start());
  const StartupState& st = cx.window.startup;
  EXPECT_EQ(st.DMVersion, "5.3.1");
  EXPECT_EQ(st.DMPatchLevel, "6");
  const QString build = ProductName + " Build " + st.BuildNumber + " (" + st.BuildDateText + ")";
  const QString log = test::PlainLog(cx);
  EXPECT_TRUE(log.contains(build + " initiating startup on ")) << log.toStdString();
  EXPECT_TRUE(log.contains(" using DM 5.3.1 patch 6"));
  EXPECT_TRUE(log.contains(build + " Started on "));
  ASSERT_EQ(cx.recording->splashFills.size(), 1u);
  EXPECT_EQ(cx.recording->splashFills[0].dmVersionText, "\r\n(eDOCS 5.3.1 build 6)");
  EXPECT_EQ(cx.recording->splashFills[0].buildLine, "Build " + st.BuildNumber + " - " + st.BuildDateText);
}

TEST_F(StartupTest, WithoutDmVersionTheSplashGetsNothingAndTheStartLineEmptyParts) {
  // Points the registry at a file that is not there, so both DM version parts stay empty.
  test::ScopedEnv none("STACKWRIGHT_REGISTRY", programFolder.path() + "/no-registry.ini");
  ASSERT_FALSE(Start());
  ASSERT_EQ(cx.recording->splashFills.size(), 1u);
  EXPECT_EQ(cx.recording->splashFills[0].dmVersionText, "");
  // Both parts empty; the log trims the blank at the line's end.
  EXPECT_TRUE(test::PlainLog(cx).contains(" using DM  patch\r\n"));
}

// Stored values come back in the form each control takes. Loop_Delay "-15" shows as "15" and
// MaxFolders "7.6" as "8". LogMethod "0" clears verbose logging, TimeStampLogFile "-1" ticks the
// time stamp, and Sunday "0" unticks only day 0. The lower-case "oralib" key unticks the ORALIB
// node at index 2.
TEST_F(StartupTest, SavedValuesAreRestoredAndTheirForms) {
  SaveProductSetting(cx, "General", "Loop", "1");
  SaveProductSetting(cx, "General", "LogMethod", "0");
  SaveProductSetting(cx, "General", "ReUseSQL", "1");
  SaveProductSetting(cx, "General", "Loop_Delay", "-15");
  SaveProductSetting(cx, "General", "MaxFolders", "7.6");
  SaveProductSetting(cx, "General", "PauseStart", "9:30");
  SaveProductSetting(cx, "General", "TimeStampLogFile", "-1");
  SaveProductSetting(cx, "PauseTimer", "Sunday", "0");
  SaveProductSetting(cx, "Libraries", "oralib", "0");  // names compare without regard to case
  ASSERT_FALSE(Start());
  const RunOptions o = Options();
  EXPECT_TRUE(o.loop);
  EXPECT_TRUE(o.reuseSql);
  EXPECT_FALSE(cx.ui->VerboseLogging());
  EXPECT_EQ(o.loopDelay, "15");
  EXPECT_EQ(o.maxFolders, "8");
  EXPECT_EQ(o.pauseStart, "9:30");  // shown exactly as stored
  EXPECT_TRUE(cx.ui->TimeStampLogFile());
  EXPECT_FALSE(o.pauseDayChecked[0]);
  EXPECT_TRUE(o.pauseDayChecked[1]);
  EXPECT_TRUE(Controls().rulesTree[0].checked);
  EXPECT_FALSE(Controls().rulesTree[2].checked);
}

// Each switch beats the saved value: /ADNF ticks add-new-docs despite a saved 0, and /NL clears a
// saved loop. Of /NW and /W, the later /W wins. The command line is kept in upper case.
TEST_F(StartupTest, SwitchesOverrideTheSavedValues) {
  SaveProductSetting(cx, "General", "CheckAddNewDocs", "0");
  SaveProductSetting(cx, "General", "Loop", "1");
  SaveProductSetting(cx, "General", "LogMethod", "0");
  SaveProductSetting(cx, "General", "LockWorkstation", "1");
  ASSERT_FALSE(Start("/adnf /e /nl /v /nw /w"));
  EXPECT_TRUE(Options().addNewDocs);
  EXPECT_TRUE(cx.ui->DisplayErrors());
  EXPECT_FALSE(Options().loop);
  EXPECT_TRUE(cx.ui->VerboseLogging());
  EXPECT_TRUE(Options().lockWorkstation);  // "/W" wins over "/NW"
  EXPECT_EQ(cx.app.CommandLine, "/ADNF /E /NL /V /NW /W");
}

TEST_F(StartupTest, LockSwitches) {
  // /K locks both the window state and the controls.
  ASSERT_FALSE(Start("/K"));
  EXPECT_TRUE(cx.window.UiLocked);
  EXPECT_TRUE(Controls().locked);
}

TEST_F(StartupTest, LowerCaseKxNeverLocksAlthoughItHoldsK) {
  // Both lock flags are set beforehand, so the test shows that "/kx" actively clears them.
  cx.window.UiLocked = true;
  Controls().locked = true;
  ASSERT_FALSE(Start("/kx"));
  EXPECT_FALSE(cx.window.UiLocked);
  EXPECT_FALSE(Controls().locked);
}

// The saved left and top, and the window height before start-up. Then the expected left, top and
// height, where -1 means centred on that axis.
struct PlaceCase {
  int savedLeft, savedTop, height;
  int left, top, expectedHeight;  // -1: centred on that axis
};

class WindowPlace : public StartupTest, public ::testing::WithParamInterface<PlaceCase> {};

TEST_P(WindowPlace, SavedPlaceIsKeptUnlessOffTheScreenOrNearItsEdge) {
  const PlaceCase c = GetParam();
  SaveProductSetting(cx, "General", "Screen.Left", QString::number(c.savedLeft));
  SaveProductSetting(cx, "General", "Screen.Top", QString::number(c.savedTop));
  Ui::TwipsRect designed = cx.ui->MainGeometry();
  designed.height = c.height;
  cx.ui->SetMainGeometry(designed);
  ASSERT_FALSE(Start());
  const Ui::TwipsRect r = cx.ui->MainGeometry();
  // Centring uses the window's size as it was before start-up set the width and height.
  EXPECT_EQ(r.left, c.left < 0 ? (28800 - designed.width) / 2 : c.left);
  if (c.top < 0)
    EXPECT_NEAR(r.top, (16200 - c.height) / 2.0, 0.5);
  else
    EXPECT_EQ(r.top, c.top);
  EXPECT_EQ(r.width, 4830);
  EXPECT_EQ(r.height, c.expectedHeight);
}

// Case 1: a top of 800 is centred and the left is kept. Case 2: 21600 is the last quarter of
// 28800, so the left is centred. Case 3: a 12000 height is kept and nothing moves. Case 4: a top
// of 12150 with height 7000 is centred at (16200 - 7000) / 2 = 4600, and the height becomes 9135.
INSTANTIATE_TEST_SUITE_P(Places, WindowPlace,
                         ::testing::Values(PlaceCase{2000, 800, 9135, 2000, -1, 9135},    // top too high
                                           PlaceCase{21600, 3000, 9135, -1, 3000, 9135},  // left in the last quarter
                                           PlaceCase{2000, 3000, 12000, 2000, 3000, 12000},
                                           PlaceCase{2000, 12150, 7000, 2000, -1, 9135}));

// /P deletes the file at the configured path itself, not a dated name derived from it, and the log
// base stays that path.
TEST_F(StartupTest, PurgeSwitchDeletesTheConfiguredLogPathItself) {
  const QString base = cx.dir.path() + "/purged.log";
  SaveProductSetting(cx, "General", "LogFile", base);
  QFile f(base);
  ASSERT_TRUE(f.open(QIODevice::WriteOnly));
  f.close();
  ASSERT_FALSE(Start("/P"));
  EXPECT_FALSE(QFileInfo::exists(base));
  EXPECT_EQ(cx.log.LogFileBase, base);
}

// Never a folder shared with other users, such as /tmp: the user's own, made private.
TEST_F(StartupTest, WithoutTempTheDefaultLogGoesToTheUsersOwnFolder) {
  SaveProductSetting(cx, "General", "LogFile", "");  // empty text counts as no path
  test::ScopedEnv temp("TEMP", "");
  test::ScopedEnv tmpdir("TMPDIR", "");
  test::ScopedEnv state("XDG_STATE_HOME", cx.dir.path() + "/state");
  ASSERT_FALSE(Start());
  EXPECT_EQ(cx.log.LogFileBase, cx.dir.path() + "/state/stackwright/" + ProductName + ".LOG");
  // None of the group or other permission bits may be set on the folder start-up creates.
  const QFile::Permissions others = QFile::ReadGroup | QFile::WriteGroup | QFile::ExeGroup | QFile::ReadOther |
                                    QFile::WriteOther | QFile::ExeOther;
  EXPECT_EQ(QFileInfo(cx.dir.path() + "/state/stackwright").permissions() & others, QFile::Permissions());
}

TEST_F(StartupTest, ALogThatCannotBeWrittenFallsBackToTheTemporaryFolderAndSaysSoOnce) {
  const QString configured = cx.dir.path() + "/absent/run.log";
  SaveProductSetting(cx, "General", "LogFile", configured);
  QTemporaryDir temporary;
  test::ScopedEnv tmpdir("TMPDIR", temporary.path());
  ASSERT_FALSE(Start());
  // The fallback keeps the product's own name in the temporary folder, and the tooltip shows the
  // same path.
  const QString fallback = temporary.path() + "/" + ProductName + ".LOG";
  EXPECT_EQ(cx.log.LogFileBase, fallback);
  EXPECT_EQ(cx.ui->startupControls.logDirToolTip, fallback);
  // Dated names insert "_" and today's date before the extension: run.log becomes
  // run_yyyyMMdd.log, and the product's .LOG file gets the same suffix.
  const QString today = QDate::currentDate().toString("yyyyMMdd");
  const QString told = "Warning: the log file " + cx.dir.path() + "/absent/run_" + today + ".log cannot be written (its folder " +
                       cx.dir.path() + "/absent does not exist) - the log goes to " + temporary.path() + "/" + ProductName + "_" +
                       today + ".LOG instead";
  ASSERT_EQ(Shown().size(), 1u);
  EXPECT_EQ(Shown()[0].text, told);
  QFile log(cx.log.DatedLogFile);
  // Flushes the writer so the "Started on" line is on disk before the file is read.
  cx.log.file.Flush();
  ASSERT_TRUE(log.open(QIODevice::ReadOnly));
  EXPECT_TRUE(QString::fromLocal8Bit(log.readAll()).contains(" Started on "));
  // The user's choice stays for the next start, when the folder may be back.
  EXPECT_THROW(EndProgram(cx), ProgramEnded);
  EXPECT_EQ(ProductSetting(cx, "General", "LogFile"), configured);
}

TEST_F(StartupTest, SettingsThatCannotBeSavedAreToldOnce) {
  // A plain file used as a parent folder makes the settings path impossible to create, so saving
  // fails.
  QFile blocker(cx.dir.path() + "/not-a-folder");
  ASSERT_TRUE(blocker.open(QIODevice::WriteOnly));
  blocker.close();
  test::ScopedEnv config("XDG_CONFIG_HOME", blocker.fileName() + "/config");
  test::ScopedEnv temp("TEMP", cx.dir.path());
  ASSERT_FALSE(Start());
  ASSERT_EQ(Shown().size(), 1u);
  EXPECT_EQ(Shown()[0].text, "Warning: the settings cannot be saved to " + blocker.fileName() + "/config/" + ProductName +
                                 ".ini - options changed now will not be kept");
}

// The tools that ask for a library go through the DM client's chooser; the session that
// start-up opens must be given the program's own.
TEST_F(StartupTest, TheSessionStartedUsesTheProgramsLibraryChooser) {
  QStringList offered;
  // Records the names offered and picks ORALIB's position in them, so the switch can be checked.
  cx.libraryChooser = [&offered](const QStringList& names) {
    offered = names;
    return int(names.indexOf(QStringLiteral("ORALIB")));
  };
  ASSERT_FALSE(Start());
  ASSERT_TRUE(SelectLibrary(cx));
  EXPECT_EQ(offered, QStringList({"LAWLIB", "ORALIB"}));
  EXPECT_EQ(cx.session.CurrentLibrary->Name(), "ORALIB");
}

TEST_F(StartupTest, ReadmeBesideTheProgramKeepsTheMenuItem) {
  // Once a read-me exists beside the program path, the menu item stays visible and its path is
  // kept.
  QFile f(programFolder.path() + "/Quillmark_Stackwork_Readme.txt");
  ASSERT_TRUE(f.open(QIODevice::WriteOnly));
  f.close();
  ASSERT_FALSE(Start());
  EXPECT_TRUE(cx.ui->startupControls.readmeVisible);
  EXPECT_EQ(cx.window.startup.ReadmePath, f.fileName());
}

// The first start sets both markers to "-1", logs that the DLL is missing and shows no box.
TEST_F(StartupTest, RegistrationMarkersAreSetOnceWithoutAQuestion) {
  ASSERT_FALSE(Start());
  EXPECT_EQ(Marker("RegisterAPI"), "-1");
  EXPECT_EQ(Marker("RegisterTarnClasses"), "-1");
  EXPECT_TRUE(test::PlainLog(cx).contains("TarnClasses.Dll is not in"));
  EXPECT_TRUE(Shown().empty());

  // A second context reuses the program path and the same settings. With the markers already set,
  // its start does not mention the DLL again.
  test::AppTestContext again;
  again.dm = server.Components();
  again.window.startup.ProgramPath = cx.window.startup.ProgramPath;
  again.window.startup.Arguments = QString();
  SaveProductSetting(again, "General", "LogFile", again.dir.path() + "/test.log");
  Form_Load(again);
  EXPECT_FALSE(test::PlainLog(again).contains("TarnClasses.Dll"));
}

TEST_F(StartupTest, UserWithoutUniversalAccessIsToldAndTheProgramEndsInOrder) {
  // Every group's universal access is 190, one below the 191 that start-up requires.
  server.Exec("LAWLIB", "UPDATE GROUPS SET UNIV_ACCESS = 190");
  ASSERT_TRUE(Start());
  // Two boxes: first the exclamation naming the requirement, then the critical one naming the step
  // that failed. The program ends once with ExitStartupFailed.
  ASSERT_EQ(Shown().size(), 2u);
  EXPECT_EQ(Shown()[0].text, "Error: You are not a member of any groups with Universal Access >= 191. This is a "
                             "requirement for running " + ProductName);
  EXPECT_EQ(Shown()[0].icon, MsgIcon::Exclamation);
  EXPECT_EQ(Shown()[1].text, "Verifying rights for ADMIN in library LAWLIB");
  EXPECT_EQ(Shown()[1].icon, MsgIcon::Critical);
  EXPECT_EQ(cx.exits, 1);
  EXPECT_EQ(exitStatus, ExitStartupFailed);
  // The orderly end ran: it saved the restored values and the library ticks.
  EXPECT_EQ(ProductSetting(cx, "General", "LogMethod"), "1");
  EXPECT_EQ(ProductSetting(cx, "Libraries", "ORALIB"), "-1");
  EXPECT_FALSE(cx.session.FusionApplication);
}

TEST_F(StartupTest, FailedSessionIsToldOnceAndTheProgramEnds) {
  // Both ways of creating the DM application fail, so exactly one critical box names the DM
  // version and patch.
  cx.dm->failNewApplication = true;
  cx.dm->failCreateApplication = true;
  ASSERT_TRUE(Start());
  ASSERT_EQ(Shown().size(), 1u);
  EXPECT_TRUE(Shown()[0].text.startsWith("Error: Unable to start the DM 5.3.1 (patch 6) application ("));
  EXPECT_TRUE(Shown()[0].text.endsWith(") - I will end the program now"));
  EXPECT_EQ(Shown()[0].icon, MsgIcon::Critical);
  EXPECT_EQ(cx.exits, 1);
  EXPECT_EQ(exitStatus, ExitStartupFailed);
}

// -1, the store's own true, ticks a check box; a value no check box takes is a start-up error
// that names the setting, its value and what the check box takes, in the log and in the box.
TEST_F(StartupTest, CheckBoxValues) {
  // "-1" ticks both the Display Errors and the Loop check boxes.
  SaveProductSetting(cx, "General", "DisplayErrors", "-1");
  SaveProductSetting(cx, "General", "Loop", "-1");
  ASSERT_FALSE(Start());
  EXPECT_TRUE(cx.ui->DisplayErrors());
  EXPECT_TRUE(Options().loop);

  // A second context on the same server stores "7" for Loop, which no check box takes, so its
  // start must throw.
  test::AppTestContext again;
  again.dm = server.Components();
  again.window.startup.ProgramPath = cx.window.startup.ProgramPath;
  again.window.startup.Arguments = QString();
  SaveProductSetting(again, "General", "LogFile", again.dir.path() + "/test.log");
  SaveProductSetting(again, "General", "Loop", "7");
  SaveProductSetting(again, "General", "ReUseSQL", "1");
  EXPECT_THROW(Form_Load(again), ProgramEnded);
  const QString named = "Invalid property value: the setting Loop in section General holds \"7\", but the check box "
                        "\"Loop Continuously\" takes only 0 (clear), 1 or -1 (ticked) or 2 (greyed)";
  const QString log = test::PlainLog(again);
  EXPECT_TRUE(log.contains("Form_Load:\r\nError: #380 was generated by Stackwright\r\n" + named)) << log.toStdString();
  ASSERT_EQ(again.scripted->shown.size(), 1u);
  EXPECT_EQ(again.scripted->shown[0].text, "Retrieving basic configuration settings\n" + named);
  EXPECT_EQ(again.scripted->shown[0].icon, MsgIcon::Critical);
  // The failed start leaves the stored values as they were and never writes a Screen.Top.
  EXPECT_EQ(ProductSetting(again, "General", "Loop"), "7");
  EXPECT_EQ(ProductSetting(again, "General", "ReUseSQL"), "1");
  EXPECT_EQ(ProductSetting(again, "General", "Screen.Top"), "<none>");
}

// /G runs at once and /X ends the program afterwards with ExitDone. Both libraries get rows for
// the rule, the RUNNING_NODES row is gone, and the rule's tick is saved as "-1".
TEST_F(StartupTest, UnattendedGoAndExitRunsEveryTickedRuleAndEndsInOrder) {
  ASSERT_TRUE(Start("/G /X"));
  EXPECT_EQ(cx.exits, 1);
  EXPECT_EQ(exitStatus, ExitDone);
  EXPECT_GT(server.Scalar("LAWLIB", "SELECT COUNT(*) FROM TARN_STACKWRIGHT WHERE RULE_NAME = 'CLIENT MATTERS'").toInt(), 0);
  EXPECT_GT(server.Scalar("ORALIB", "SELECT COUNT(*) FROM TARN_STACKWRIGHT WHERE RULE_NAME = 'CLIENT MATTERS'").toInt(), 0);
  EXPECT_EQ(server.Scalar("LAWLIB", "SELECT COUNT(*) FROM TARN_SETTINGS WHERE SUB_KEY = 'RUNNING_NODES'").toInt(), 0);
  EXPECT_TRUE(Shown().empty());
  EXPECT_EQ(ProductSetting(cx, "General", "IsRunning"), "0");
  EXPECT_EQ(ProductSetting(cx, "Rules", "LAWLIB:CLIENT MATTERS"), "-1");
  EXPECT_TRUE(test::PlainLog(cx).contains(" Ended on "));
}

}  // namespace
}  // namespace sw
