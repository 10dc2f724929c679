#pragma once
// TCloudShareIO: the cloud-share mark of a company data set (ACCDEF1.CLOUD_LINE, and in
// stand-alone mode DATAINFO/CLOUD_SHARE of the data folder's settings file) for a folder that
// need not be the open one. A folder that is not connected is connected for the call only; the
// mark exists in company databases newer than 11.0.0.
#include "db/transaction.h"

#include <memory>
#include <string>

class TCloudShareIO {
public:
    TCloudShareIO();
    ~TCloudShareIO();

    // SetCloudLine with 0.
    bool ClearSetting(const std::string& host, const std::string& folder);
    // True when written, or when the data set has no such mark to write.
    bool SetCloudLine(const std::string& host, const std::string& folder, int value);
    // The stored mark; 0 when none or on an error.
    int GetCloudLine(const std::string& host, const std::string& folder);

private:
    template <class Body>
    bool run(const std::string& host, const std::string& folder, const char* dbMessage, const char* otherMessage,
             Body body);
    std::unique_ptr<db::Transaction> m_transaction;
};
