#pragma once
// Holds back Qt's messages while the application object opens the display. When no display
// can be opened, Qt aborts with a hint to reinstall; under this guard the program says so in
// one line instead and ends with kExitFailed. Messages of a start that worked are printed when
// the guard goes. One guard at a time.
class CDisplayOpenGuard {
public:
    // `verbose`: a failed start prints Qt's own messages before its line.
    explicit CDisplayOpenGuard(bool verbose);
    ~CDisplayOpenGuard();

    CDisplayOpenGuard(const CDisplayOpenGuard&) = delete;
    CDisplayOpenGuard& operator=(const CDisplayOpenGuard&) = delete;
};
