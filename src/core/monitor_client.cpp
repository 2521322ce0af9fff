/*
 * Registers this program's window with an external monitor and keeps it told that the program is
 * alive. RegisterWithMonitor writes a fixed-layout record into a shared mapping named after the
 * window, broadcasts the registration message, and waits up to 3 seconds for the monitor's answer.
 * It then rewrites the record without the SQL login and password. The answer is caught by
 * MonitorHookProc, which stores the monitor's window and unhooks itself. InitMonitorMessages must
 * run first: until then the message ids in cx.monitor are unset and no answer can match.
 * MonitorHeartbeat and Beat then pump messages and post a running notice, and
 * UnregisterFromMonitor ends the link.
 */
#include "core/monitor_client.h"

#include <QtEndian>
#include <cmath>
#include <cstring>

#include "core/context.h"
#include "core/log.h"
#include "platform/monitor/monitor_platform.h"

namespace sw {

namespace {

// The bound on the registration wait, measured on the steady clock from the start of
// WaitForMonitorAnswer.
constexpr qint64 RegistrationWaitMs = 3000;
// Between heartbeats the registration wait sleeps on the window's socket, so it does not spin.
constexpr int RegistrationIdleMs = 10;
// A notice goes out once the seconds-since-midnight reading differs by more than this from the
// last notice. The jump back at midnight also counts as such a difference.
constexpr float AliveNoticeSeconds = 4.0f;
// The shortest gap between two pumps in MonitorHeartbeat; the registration wait ignores it.
constexpr qint64 PumpIntervalMs = 100;

// One heartbeat without the pace of MonitorHeartbeat: the registration wait needs every one.
void Beat(Context& cx);

// Offsets of the record's fields.
constexpr int OffInterval = 4;
constexpr int OffClientWindow = 8;
constexpr int OffEngine = 12;
// Layout: the caption takes 255 bytes from 16, which ends at 271. Each of the four names then
// takes 32 bytes: 271, 303, 335, 367.
constexpr int OffCaption = 16;
constexpr int OffServer = 271;
constexpr int OffDatabase = 303;
constexpr int OffLogin = 335;
constexpr int OffPassword = 367;
constexpr int CaptionBytes = 255;
constexpr int NameBytes = 32;

// Windows-1252 for 0x80..0x9F; 0 where the code page has no character.
constexpr char16_t Cp1252High[32] = {
    0x20AC, 0,      0x201A, 0x0192, 0x201E, 0x2026, 0x2020, 0x2021, 0x02C6, 0x2030, 0x0160,
    0x2039, 0x0152, 0,      0x017D, 0,      0,      0x2018, 0x2019, 0x201C, 0x201D, 0x2022,
    0x2013, 0x2014, 0x02DC, 0x2122, 0x0161, 0x203A, 0x0153, 0,      0x017E, 0x0178};

// Maps a character to one Windows-1252 byte. ASCII and U+00A0..U+00FF pass as themselves. U+20AC
// is found at table index 0 and gives 0x80. A C1 control such as U+0085 matches no table entry and
// gives '?', as does any other character.
char AnsiByte(QChar c) {
  const char16_t u = c.unicode();
  if (u < 0x80 || (u >= 0xA0 && u <= 0xFF)) return static_cast<char>(u);
  for (int i = 0; i < 32; ++i) {
    if (Cp1252High[i] != 0 && Cp1252High[i] == u) return static_cast<char>(0x80 + i);
  }
  return '?';
}

MonitorPlatform& Platform(Context& cx) { return *cx.monitorPlatform; }

// The caller must keep offset+4 within the record; the value is written little-endian.
void PutInt(QByteArray& record, int offset, qint32 value) {
  qToLittleEndian<qint32>(value, reinterpret_cast<uchar*>(record.data()) + offset);
}

// The field has exactly `size` bytes, so the record keeps its length and later offsets stay put.
void PutText(QByteArray& record, int offset, const QString& text, int size) {
  record.replace(offset, size, MonitorTextField(text, size));
}

// The view must be mapped and at least record.size() bytes long; callers check MonitorView first.
void WriteRecord(Context& cx, const QByteArray& record) {
  std::memcpy(cx.monitor.MonitorView, record.constData(), static_cast<size_t>(record.size()));
  Platform(cx).FlushViewOfFile(cx.monitor.MonitorView, record.size());
}

// Waits until the hook has seen the answer or 3 seconds have passed, on a steady clock, so the
// wait is the same across midnight.
void WaitForMonitorAnswer(Context& cx) {
  MonitorPlatform& p = Platform(cx);
  const qint64 start = p.SteadyMilliseconds();
  for (;;) {
    // A zero hook means MonitorHookProc has seen the answer and unhooked.
    if (cx.monitor.MonitorHook == 0) return;
    const qint64 left = RegistrationWaitMs - (p.SteadyMilliseconds() - start);
    if (left <= 0) return;
    Beat(cx);
    // Beat pumps messages, which can run the hook, so the check is repeated before sleeping.
    if (cx.monitor.MonitorHook == 0) return;
    p.WaitForMessage(static_cast<int>(qMin<qint64>(left, RegistrationIdleMs)));
  }
}

}  // namespace

// Only the low 32 bits of the handle count, in upper-case hex padded to 8 digits. For example,
// 0x1A2B gives the suffix 00001A2B.
QString MonitorMappingName(qint64 hWnd) {
  const QString hex = QString::number(static_cast<quint32>(hWnd), 16).toUpper();
  return QStringLiteral("Tarn_MMFILE_") + (QStringLiteral("00000000") + hex).right(8);
}

// The text is cut to size-1 characters and ends in a NUL; the rest stays spaces. With size 4,
// "abcdef" gives "abc\0" and "ab" gives "ab\0 ".
QByteArray MonitorTextField(const QString& text, int size) {
  QByteArray field(size, ' ');
  if (size <= 0) return field;
  const QString cut = text.left(size - 1);
  for (int i = 0; i < cut.size(); ++i) field[i] = AnsiByte(cut[i]);
  field[cut.size()] = '\0';
  return field;
}

QByteArray BuildMonitorRecord(int interval, qint64 hWnd, qint64 engine, const QString& caption,
                              const QString& server, const QString& database, const QString& sqlLogin,
                              const QString& sqlPassword) {
  // The record starts zeroed, and its first integer holds its own size.
  QByteArray record(MonitorRecordSize, '\0');
  PutInt(record, 0, MonitorRecordSize);
  PutInt(record, OffInterval, interval);
  PutInt(record, OffClientWindow, static_cast<qint32>(hWnd));
  PutInt(record, OffEngine, static_cast<qint32>(engine));
  PutText(record, OffCaption, caption, CaptionBytes);
  PutText(record, OffServer, server, NameBytes);
  PutText(record, OffDatabase, database, NameBytes);
  PutText(record, OffLogin, sqlLogin, NameBytes);
  PutText(record, OffPassword, sqlPassword, NameBytes);
  return record;
}

void InitMonitorMessages(Context& cx) {
  MonitorPlatform& p = Platform(cx);
  MonitorState& m = cx.monitor;
  m.MsgImRunning = p.RegisterWindowMessage(QStringLiteral("Tarn_IM_RUNNING"));
  m.MsgRegisterMonitor = p.RegisterWindowMessage(QStringLiteral("Tarn_REGISTER_MONITOR"));
  m.MsgUnregisterMonitor = p.RegisterWindowMessage(QStringLiteral("Tarn_UNREGISTER_MONITOR"));
  m.MsgImTheMonitor = p.RegisterWindowMessage(QStringLiteral("Tarn_IM_THE_MONITOR"));
  m.MsgPauseResume = p.RegisterWindowMessage(QStringLiteral("Tarn_PAUSERESUME"));
  m.MonitorWindow = 0;
  m.MonitorClientWindow = 0;
  p.RemoveLeftBehind();
  // Without a bus folder of its own the program can tell no monitor of its runs.
  const QString problem = p.BusFolderProblem();
  if (problem.isEmpty()) return;
  const QString text = QStringLiteral("Warning: the monitor's message folder ") + p.BusFolder() +
                       QStringLiteral(" cannot be used (") + problem +
                       QStringLiteral(") - no monitor is told of this program's runs; remove the folder, or name another "
                                      "in STACKWRIGHT_MONITOR_BUS");
  LogMessage(cx, text);
  cx.ui->Warn(text, MsgIcon::Exclamation, cx.app.AppTitle);
}

// An existing mapping is used as it is. Only one created here is zero-filled, and only when its
// view could be mapped; the handle is returned either way.
qint64 OpenMonitorMapping(Context& cx, qint64 hWnd) {
  MonitorPlatform& p = Platform(cx);
  const QString name = MonitorMappingName(hWnd);
  const qint64 existing = p.OpenFileMapping(name);
  if (existing != 0) return existing;
  const qint64 created = p.CreateFileMapping(name, MonitorPlatform::ViewSize);
  if (created == 0) return 0;
  if (MapMonitorView(cx, created)) std::memset(cx.monitor.MonitorView, 0, MonitorPlatform::ViewSize);
  return created;
}

bool MapMonitorView(Context& cx, qint64 handle) {
  cx.monitor.MonitorView = Platform(cx).MapViewOfFile(handle, MonitorPlatform::ViewSize);
  return cx.monitor.MonitorView != nullptr;
}

qint64 MonitorHookProc(Context& cx, int code, qint64 wParam, const WindowMessage& msg) {
  MonitorState& m = cx.monitor;
  // An unset message id of 0 must never match, hence the first test.
  const bool matched = msg.message != 0 && msg.message == m.MsgImTheMonitor;
  if (matched) m.MonitorWindow = msg.wParam;
  // The message is passed on before unhooking, so later hooks still see it.
  const qint64 next = Platform(cx).CallNextHook(m.MonitorHook, code, wParam, msg);
  if (matched && m.MonitorHook != 0) {
    Platform(cx).UnhookMessageHook(m.MonitorHook);
    m.MonitorHook = 0;
  }
  return next;
}

bool RegisterWithMonitor(Context& cx, qint64 hWnd, int interval, const QString& caption, qint64 engine,
                         const QString& server, const QString& database, const QString& sqlLogin,
                         const QString& sqlPassword) {
  MonitorState& m = cx.monitor;
  // WaitForMonitorAnswer pumps messages, so a registration started meanwhile returns false instead
  // of nesting.
  if (m.RegistrationUnderWay) return false;
  m.RegistrationUnderWay = true;
  bool result = false;
  m.MonitorClientWindow = hWnd;

  MonitorPlatform& p = Platform(cx);
  const qint64 mapping = OpenMonitorMapping(cx, hWnd);
  if (mapping != 0) {
    // A mapping that already existed has no view yet, so one is mapped here.
    if (m.MonitorView == nullptr) MapMonitorView(cx, mapping);
    if (m.MonitorView != nullptr) {
      WriteRecord(cx, BuildMonitorRecord(interval, hWnd, engine, caption, server, database, sqlLogin, sqlPassword));
    }
  }

  m.MonitorHook = p.SetMessageHook(
      [&cx](int code, qint64 w, const WindowMessage& msg) { return MonitorHookProc(cx, code, w, msg); });
  p.PostMessage(MonitorPlatform::BroadcastWindow, m.MsgRegisterMonitor, interval, hWnd);
  // A broadcast that reached no other program gets no answer: waiting would change nothing.
  if (p.BroadcastReach() > 0) WaitForMonitorAnswer(cx);

  // The hook is zero only when the answer arrived, which makes the registration succeed. Otherwise
  // the hook is removed here, and false is returned.
  if (m.MonitorHook == 0) {
    result = true;
  } else {
    p.UnhookMessageHook(m.MonitorHook);
    m.MonitorHook = 0;
  }
  // A monitor reads the record before it answers: the SQL login is not left in the block for
  // whoever may read it later, or for a kill to leave behind.
  if (m.MonitorView != nullptr) WriteRecord(cx, BuildMonitorRecord(interval, hWnd, engine, caption, server, database, {}, {}));
  // Only the handle is closed; the view kept in cx.monitor is left as it is.
  if (mapping != 0) p.CloseHandle(mapping);
  m.RegistrationUnderWay = false;
  return result;
}

void NotifyMonitorRunning(Context& cx, qint64 hWnd, int interval) {
  MonitorState& m = cx.monitor;
  // A zero handle, as Beat passes, keeps the client window stored earlier.
  if (hWnd != 0) m.MonitorClientWindow = hWnd;
  const qint64 window = m.MonitorClientWindow;
  // Nothing is posted until a monitor has answered and a client window is known.
  if (m.MonitorWindow == 0 || window == 0) return;
  Platform(cx).PostMessage(m.MonitorWindow, m.MsgImRunning, interval, window);
}

void UnregisterFromMonitor(Context& cx, qint64 hWnd) {
  MonitorState& m = cx.monitor;
  if (m.MonitorWindow != 0) {
    Platform(cx).PostMessage(m.MonitorWindow, m.MsgUnregisterMonitor, 0, hWnd);
    m.MonitorWindow = 0;
  }
  m.MonitorClientWindow = 0;
}

void MonitorHeartbeat(Context& cx) {
  // Letting the window process its messages costs more than most units of work between two
  // beats; every 100 ms is soon enough for a click or a monitor's message to be seen.
  const qint64 now = Platform(cx).SteadyMilliseconds();
  const qint64 last = cx.monitor.LastPumpMs;
  // A pump happens on the first call, after the clock went backwards, or after 100 ms. With last
  // at 1000, a call at 1099 returns and one at 1100 pumps.
  if (last >= 0 && now >= last && now - last < PumpIntervalMs) return;
  cx.monitor.LastPumpMs = now;
  Beat(cx);
}

namespace {

void Beat(Context& cx) {
  cx.ui->PumpMessages();
  MonitorPlatform& p = Platform(cx);
  p.PumpMessages();
  const float now = p.SecondsSinceMidnight();
  // fabs lets a reading below the last one, as after midnight, count as a change too.
  if (std::fabs(now - cx.monitor.LastAliveNotice) <= AliveNoticeSeconds) return;
  cx.monitor.LastAliveNotice = now;
  NotifyMonitorRunning(cx, 0, 0);
}

}  // namespace

}  // namespace sw
