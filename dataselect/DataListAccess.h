#pragma once
// The data-list operations that the core's data-set information service and the release of a
// company database need (core/datalistaccess.h), answered by the data-selection list controller.
// The start-up installs it once with InstallDataListAccess().
#include "core/datalistaccess.h"
#include "dataselect/datalistrec.h"

class TDataSentakuListAccess : public IDataListAccess {
public:
    bool readRowByPath(const TDataListPlace& place, TDataListRow& row) override;
    bool updateRow(const TDataListPlace& place, const TDataListRow& row) override;

    static TDataListRec toRec(const TDataListRow& row);
    static TDataListRow toRow(const TDataListRec& rec);
};

// Installs one TDataSentakuListAccess on DM (nothing without a data module).
void InstallDataListAccess();
