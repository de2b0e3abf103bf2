#pragma once
// Public header of Lumard, the TCP link to the device's network module.
#include "tcplink/FormXPortSetup.h"
#include "tcplink/XPortAccess.h"
#include "tcplink/XPortCodes.h"
#include "tcplink/XPortException.h"
#include "tcplink/XPortHexFileData.h"
#include "tcplink/XPortProtocol.h"
#include "tcplink/XPortRecords.h"
#include "tcplink/XPortTunnel.h"
