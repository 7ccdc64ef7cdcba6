#ifndef NET_LOGGER_H
#define NET_LOGGER_H

// Where the library's components write their log lines. A caller asks GetLogLevel before
// every line and calls the log operation only when the level suffices, so a silent logger
// never has a line formatted.
class VLoggerInterface
{
public:
    enum Level
    {
        LevelNothing = 0,
        LevelErrors = 1,
        LevelWarnings = 2,
        LevelDebug = 4
    };

    virtual int GetLogLevel() = 0;
    virtual void Reserved() {}
    // Component and printf-style format, wide.
    virtual void LogWarning(const wchar_t* component, const wchar_t* format, ...) = 0;
    virtual void LogError(const wchar_t* component, const wchar_t* format, ...) = 0;
    virtual void LogDebug(const wchar_t* component, const wchar_t* format, ...) = 0;

protected:
    ~VLoggerInterface() = default;
};

// Writes nothing.
class VDummyLogger : public VLoggerInterface
{
public:
    int GetLogLevel() override { return LevelNothing; }
    void LogWarning(const wchar_t*, const wchar_t*, ...) override {}
    void LogError(const wchar_t*, const wchar_t*, ...) override {}
    void LogDebug(const wchar_t*, const wchar_t*, ...) override {}
};

// The process's logger: a VDummyLogger of its own from the start.
extern VLoggerInterface* g_pLogger;

#endif
