#pragma once

#include <QDateTime>

// A local date-time built from fields that may lie outside their ranges: each one rolls over into
// the next unit (hour 24 is 00:00 of the next day, month 13 is January of the next year, day 31 of a
// 30-day month is the 1st of the next month, day 0 is the last day of the month before). QDate and
// QTime refuse such fields; the schedule parser and the edit screen build dates this way.
QDateTime vopaLocalDateTime(int year, int month, int day, int hour = 0, int minute = 0, int second = 0,
                            int msec = 0);
