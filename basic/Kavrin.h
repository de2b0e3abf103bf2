#pragma once
// The base-class library of the tool family's hosts: everything a host includes.
#include "basic/DataBasis.h"
#include "basic/DatenManager.h"
#include "basic/DatenStruktur.h"
#include "basic/EibHandle.h"
#include "basic/Exceptions.h"
#include "basic/GlobalParameter.h"
#include "basic/HostProtocol.h"
#include "basic/Ordner.h"
#include "basic/System.h"
#include "basic/Texts.h"
