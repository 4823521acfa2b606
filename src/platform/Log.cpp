#include "platform/Log.h"

// Warnings and above stay visible: start-up failures and failed facility
// registrations are reported there. Everything chattier is off by default.
Q_LOGGING_CATEGORY(lcApp, "quillar.app", QtWarningMsg)
Q_LOGGING_CATEGORY(lcPlatform, "quillar.platform", QtWarningMsg)
Q_LOGGING_CATEGORY(lcService, "quillar.service", QtWarningMsg)
Q_LOGGING_CATEGORY(lcPlayback, "quillar.playback", QtWarningMsg)
Q_LOGGING_CATEGORY(lcBench, "quillar.bench", QtWarningMsg)
