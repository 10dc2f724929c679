#pragma once
// One row of the numbered system settings table SYSTEMINI of the system database. Row 10 holds
// the company lines NAME=, JYUSHO=, TEL= in SSTR and three numbers; row 20 holds in RESERVE1 the
// switch that lets every operator use every facility. Read and written by TDM::GetSysIni and
// TDM::SetSysIni (core/datamodule.h).
#include <cstdint>
#include <string>

struct TSystemIniRec {
    std::int32_t REC = 0;
    std::int32_t RESERVE1 = 0;
    std::int32_t RESERVE2 = 0;
    std::int32_t RESERVE3 = 0;
    std::int32_t RESERVE4 = 0;
    std::int32_t RESERVE5 = 0;
    std::string SSTR;
};
