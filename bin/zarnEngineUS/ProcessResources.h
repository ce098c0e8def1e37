#pragma once
// The resources of the engine's process besides the engine component and
// the router: the data services and the bus configuration read from their
// blocks, and the sample client run inside the process.
//
//   <ProductMgr>...</ProductMgr>   <BucketsMgr>...</BucketsMgr>   <FilterMgr>...</FilterMgr>
//       each handed whole to its service (platform/product/Manager.h,
//       platform/bmgr/BucketsMgr.h, platform/app/filter/Manager.h)
//   <UMPConfigMgr><ConfigFile>config/bus.xml</ConfigFile></UMPConfigMgr>
//       the bus configuration file (lib/ZV/fr/ump/UMPConfigMgr.h); it goes
//       before the router's block, whose connections name its lines; the
//       order-state client's queries (platform/oom/BusTransport.h) travel
//       from its first context
//   <OrderStateService busFile="config/bus.xml" requestPrefix="..." recoverPrefix="..."/>
//       the order-state service (platform/oom/service/Service.h) on the
//       process's in-process bus, up before the engine's handlers ask it; its
//       store is a fresh folder, gone at shutdown, as the bus keeps nothing
//       beyond the process either; the prefixes default to the sample's
//   <ZarnClient ordersFile="config/orders.txt" requestTopic="..." replyTopic="..."
//               timeout="30" rate="0" repeat="1" stores="" quiet="false" receivers="1"/>
//       the sample client (bin/zarnClient/Client.h) on the in-process bus:
//       it starts sending once the engine opens the request topic, prints
//       each report on standard output and its summary on standard error,
//       and then ends the application with the client's exit code (0 when
//       every order has its last report).
//
// Relative file names are taken from the process's working directory.
#include <kre/kreApp/core/Component.h>

namespace kre::pool::OM {

// Registers these resources with the resource manager (once; before the
// framework's entry reads the configuration).
bool registerProcessResources();

}
