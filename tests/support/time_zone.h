// The process's time zone set for a test and put back as it was after it,
// for tests of the local times the tools print.
#pragma once

#include <cstdlib>
#include <ctime>
#include <string>

namespace test_support
{

class TimeZone
{
  public:
    TimeZone()
    {
        const char *tz = std::getenv("TZ");
        had_ = tz != nullptr;
        saved_ = had_ ? tz : "";
    }
    explicit TimeZone(const char *tz) : TimeZone() { set(tz); }
    ~TimeZone()
    {
        if (had_) {
            ::setenv("TZ", saved_.c_str(), 1);
        } else {
            ::unsetenv("TZ");
        }
        ::tzset();
    }
    TimeZone(const TimeZone &) = delete;
    TimeZone &operator=(const TimeZone &) = delete;

    static void set(const char *tz)
    {
        ::setenv("TZ", tz, 1);
        ::tzset();
    }

  private:
    bool had_ = false;
    std::string saved_;
};

} // namespace test_support
