/*
 * Keeps the base user interface's control values in memory, in the `controls` fields that the
 * header declares. Message boxes are never shown: `LogAndPrint` sends each one to the log sink and
 * standard error, and `DefaultButton` picks the answer. The rules tree is one flat vector whose
 * nodes point to their parent by index, so removing a node renumbers every later node and parent.
 * Result rows are string lists that grow as cells are set.
 */
#include "platform/ui/ui.h"

#include <algorithm>
#include <cstdio>

namespace sw {

// Both rule menus start with one empty caption, so item 0 exists before any captions are set.
Ui::Ui() {
  controls.currentRulesMenu << QString();
  controls.initialRulesMenu << QString();
}

// For example, `YesNoCancel` gives Yes, `YesNoDefaultNo` gives No, and `OKCancel` falls through to
// OK.
MsgResult DefaultButton(MsgButtons buttons) {
  switch (buttons) {
    case MsgButtons::YesNo:
    case MsgButtons::YesNoCancel:
      return MsgResult::Yes;
    case MsgButtons::YesNoDefaultNo:
      return MsgResult::No;
    case MsgButtons::OK:
    case MsgButtons::OKCancel:
      break;
  }
  return MsgResult::OK;
}

bool BoxesAnswerThemselves(const QString& platformName, const QString& commandLine) {
  return platformName == QLatin1String("offscreen") || RunsUnattended(commandLine);
}

// The test matches substrings of the upper-cased line, so "/x ... /g" matches in either order and
// any case.
bool RunsUnattended(const QString& commandLine) {
  const QString line = commandLine.toUpper();
  return line.contains(QLatin1String("/G")) && line.contains(QLatin1String("/X"));
}

namespace {

// The line goes to the sink only when one is set, but always to standard error in the local 8-bit
// encoding.
void LogAndPrint(Ui& ui, const QString& text, const QString& title) {
  const QString line = QStringLiteral("Notice: message box [%1]: %2").arg(title, text);
  if (ui.LogSink) ui.LogSink(line);
  std::fprintf(stderr, "%s\n", line.toLocal8Bit().constData());
}

}  // namespace

MsgResult Ui::MessageBox(const QString& text, MsgIcon, MsgButtons buttons, const QString& title) {
  LogAndPrint(*this, text, title);
  return DefaultButton(buttons);
}

void Ui::Warn(const QString& text, MsgIcon icon, const QString& title) {
  // An unattended box is logged and printed by itself.
  if (!AnswersUnattended()) LogAndPrint(*this, text, title);
  MessageBox(text, icon, MsgButtons::OK, title);
}

QString Ui::StatusLabel(StatusWindow w) const {
  return w == StatusWindow::Splash ? controls.splashStatus : controls.mainStatus;
}

void Ui::SetStatusLabel(StatusWindow w, const QString& text) {
  if (w == StatusWindow::Splash)
    controls.splashStatus = text;
  else
    controls.mainStatus = text;
}

void Ui::SetLibraryLabels(const QString& user, const QString& group, const QString& library) {
  controls.userName = user;
  controls.primaryGroup = group;
  controls.libraryName = library;
}

// The checked list is made as long as the menu before the item is set, with new entries false, so
// items never set read as unchecked.
void Ui::SetLibraryMenuChecked(int item, bool checked) {
  if (item < 0 || item >= controls.libraryMenu.size()) return;
  controls.libraryMenuChecked.resize(controls.libraryMenu.size(), false);
  controls.libraryMenuChecked[item] = checked;
}

QStringList Ui::RuleMenuCaptions(RuleMenu menu) const {
  return menu == RuleMenu::Current ? controls.currentRulesMenu : controls.initialRulesMenu;
}

void Ui::SetRuleMenuCaptions(RuleMenu menu, const QStringList& captions) {
  QStringList items = captions;
  if (items.isEmpty()) items << QString();  // item 0 always exists
  (menu == RuleMenu::Current ? controls.currentRulesMenu : controls.initialRulesMenu) = items;
}

void Ui::SetCounterLabels(const QString& total, const QString& read) {
  controls.labelTotal = total;
  controls.labelRead = read;
}

void Ui::SetErrorAndAddedLabels(const QString& errors, const QString& added) {
  controls.labelErrors = errors;
  controls.labelAdded = added;
}

RulesTreeNode Ui::RulesNode(int index) const {
  if (index < 0 || index >= RulesNodeCount()) return {};
  return controls.rulesTree[static_cast<size_t>(index)];
}

void Ui::SetRulesNodeChecked(int index, bool checked) {
  if (index < 0 || index >= RulesNodeCount()) return;
  controls.rulesTree[static_cast<size_t>(index)].checked = checked;
}

// The parent index is stored unchecked, and the new node's index is the count before it was added.
int Ui::AddRulesNode(int parent, const QString& text, const QString& key, bool checked) {
  controls.rulesTree.push_back({text, key, parent, checked});
  return RulesNodeCount() - 1;
}

// Example: nodes 0 lib, 1 rule (parent 0), 2 lib, 3 rule (parent 2). Removing 0 first removes 1,
// which turns node 3's parent 2 into 1. Erasing 0 then turns it into 0, under the former node 2,
// now at 0.
void Ui::RemoveRulesNode(int index) {
  if (index < 0 || index >= RulesNodeCount()) return;
  // Children first, from the last, so the indices still to visit stay valid.
  const std::vector<int> children = RulesNodeChildren(index);
  for (auto it = children.rbegin(); it != children.rend(); ++it) RemoveRulesNode(*it);
  auto& nodes = controls.rulesTree;
  nodes.erase(nodes.begin() + index);
  for (RulesTreeNode& node : nodes)
    if (node.parent > index) --node.parent;
}

// Each call scans every node, so children come back in index order.
std::vector<int> Ui::RulesNodeChildren(int parent) const {
  std::vector<int> children;
  for (int i = 0; i < RulesNodeCount(); ++i)
    if (RulesNode(i).parent == parent) children.push_back(i);
  return children;
}

int Ui::AddResultRow(const QStringList& columns) {
  controls.results.push_back(columns);
  return static_cast<int>(controls.results.size()) - 1;
}

// Missing cells are added empty: a one-cell row set at column 2 gains two cells.
void Ui::SetResultText(int row, int column, const QString& text) {
  if (row < 0 || row >= static_cast<int>(controls.results.size()) || column < 0) return;
  QStringList& cells = controls.results[static_cast<size_t>(row)];
  while (cells.size() <= column) cells << QString();
  cells[column] = text;
}

// The count is clamped to the row count, so a negative count removes nothing and a count above the
// total removes every row.
void Ui::RemoveResultRows(int count) {
  controls.results.erase(controls.results.begin(),
                         controls.results.begin() + std::clamp(count, 0, static_cast<int>(controls.results.size())));
}

QString Ui::ResultText(int row, int column) const {
  if (row < 0 || row >= static_cast<int>(controls.results.size()) || column < 0) return {};
  const QStringList& cells = controls.results[static_cast<size_t>(row)];
  return column < cells.size() ? cells[column] : QString();
}

void Ui::SetPauseTexts(const QString& start, const QString& end) {
  controls.options.pauseStart = start;
  controls.options.pauseEnd = end;
}

}  // namespace sw
