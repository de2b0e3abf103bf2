#pragma once
// The feed, mailbox and SMTP records that the project keeps and builds for the device. Their
// layouts and codecs are the link's own (tcplink/XPortSettingsRecords.h, header only, no Qt);
// the project model uses them under its own namespace.
#include "tcplink/XPortSettingsRecords.h"

namespace anvira {

using lumard::EMAIL_Postfach;
using lumard::EMAIL_Postfach_Transmit;
using lumard::EMAIL_Smtp;
using lumard::EMAIL_Smtp_Transmit;
using lumard::FixedTextGet;
using lumard::FixedTextSet;
using lumard::RSS_FEED_Url_Transmit;
using lumard::RSS_Feed_Url;
using lumard::TFixedText;
using lumard::TPacketHeader;

// Number of entries the device holds.
inline constexpr int FeedCount = 8;
inline constexpr int PostfachCount = 5;

} // namespace anvira
