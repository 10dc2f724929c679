#pragma once
// The cloud-share settings of a data folder as the communication settings screen answers them
// ("QvTusinSettei", its cloud-share settings mode): the data-selection screen's cloud button opens
// them through this hook, which the settings screen installs. Without it the button has nothing
// to open.
#include <functional>
#include <string>

class QWidget;

struct TCloudShareSettingAnswer {
    int Result = 1;     // 0: closed with F12; anything else: cancelled or not possible
    int CloudArea = 0;  // the data set's area afterwards (0: none)
    int SendNow = 0;    // 1: the data set is to be sent to its area now
};

using CloudShareSettingProc = std::function<TCloudShareSettingAnswer(QWidget* owner, const std::string& folder)>;

void SetCloudShareSettingProc(CloudShareSettingProc proc);
const CloudShareSettingProc& GetCloudShareSettingProc();
