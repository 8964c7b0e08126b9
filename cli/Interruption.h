#pragma once
// SIGINT and SIGTERM during an export: caught, so that the export stops between two frames and
// leaves only whole files under their final names, instead of the program ending mid-write.

// While one lives, SIGINT and SIGTERM only record that they came; the dispositions it found come
// back when it ends. One at a time in a process.
class TInterruptCatcher
{
public:
  TInterruptCatcher();
  ~TInterruptCatcher();
  TInterruptCatcher(const TInterruptCatcher&) = delete;
  TInterruptCatcher& operator=(const TInterruptCatcher&) = delete;

  // The first of the two signals that came since the catcher was made, or 0. Safe from any thread.
  int Signal() const;
};

// Ends the process by Signal with the signal's default action, after the program's own cleanup,
// so that the shell that started it sees the signal (a loop stops at Ctrl+C) rather than an exit
// status. Returns only when that action does not end the process.
void DieOfSignal(int Signal);
