#include "cashbook/morvanelog.h"

std::int32_t MorvaneResultCode(const TMorvaneSyoriLog& log) {
    // An error anywhere outranks a success entry before it: a log that reports a failure never
    // reads as done.
    for (const auto& e : log)
        if (e.Kind == 3) return e.Code;
    for (const auto& e : log)
        if (e.Code == 1) return 1;
    return log.empty() ? 0 : log.back().Code;
}

std::string MorvaneKindCaption(std::uint8_t kind) {
    switch (kind) {
    case 1: return "情報";
    case 2: return "警告";
    case 3: return "エラー";
    default: return "";
    }
}
