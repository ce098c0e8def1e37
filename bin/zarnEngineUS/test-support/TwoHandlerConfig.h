#pragma once
// The sample's engine with two handlers over a nats-server: handler 0 in
// bucket AtoM (IBM.N, MSFT.O), handler 1 in NtoZ (TSLA.O, NVDA.O), each
// symbol with its reference, filter and market data, and an administration
// server on a free loopback port.
#include <zarnEngineUS/test-support/EngineProcess.h>
#include <zarnEngineUS/test-support/SampleConfig.h>

#include <string>

namespace zarnengine::testsupport {

struct Bucket {
    std::string name, request, reply;
};
inline const Bucket AtoM{"AtoM", "prod/us/zarn/1/oms/REQ/AtoM", "prod/us/oms/1/zarn/RSP/AtoM"};
inline const Bucket NtoZ{"NtoZ", "prod/us/zarn/1/oms/REQ/NtoZ", "prod/us/oms/1/zarn/RSP/NtoZ"};

// A symbol of the configuration: open, its quote and price limits.
struct Symbol {
    const char *tick, *exchange, *bid, *ask, *upper, *lower;
};
inline constexpr Symbol TwoHandlerSymbols[] = {
    {"IBM", "N", "150.00", "150.10", "152.50", "148.25"},
    {"MSFT", "O", "400.00", "400.10", "408.00", "392.00"},
    {"TSLA", "O", "250.00", "250.10", "255.00", "245.00"},
    {"NVDA", "O", "120.00", "120.10", "122.50", "117.50"},
};

// With `recovery`, each handler asks the order-state service for its orders
// at start-up (the service reads the same bus file, folder/bus.xml).
inline std::string twoHandlerConfig(const Folder& folder, const std::string& url, bool recovery = false)
{
    std::string products = readFile(SourceDir + "/testdata/refdata/products.txt");
    std::string filter, quotes = "[ZARN]\n";
    for (const Symbol& s : TwoHandlerSymbols) {
        const std::string tick = s.tick, market = tick + "." + s.exchange;
        if (products.find("\n" + market + " ") == std::string::npos)
            products += market + " issueID=" + tick + " marketID=" + market + " mdTick=" + tick + " mdExchange=" +
                        s.exchange + " marketPrimaryFlag=Y lotSize=100 fixExchange=" + s.exchange +
                        " consolidatedMdTick=" + tick + " consolidatedMdExch=US\n";
        filter += tick + ".US.1.1 ssr=N r=N rt= pop=" + s.bid + " th=Off uipl=" + s.upper + " lipl=" + s.lower + "\n";
        quotes += tick + " US ap=" + s.ask + " bp=" + s.bid + "\n";
    }
    const std::string productFile = folder.write("products.txt", products);
    const std::string filterFile = folder.write("filter.txt", filter);
    const std::string quoteFile = folder.write("quotes.txt", quotes);
    // Replies stored and the context named, as in the sample: a restarted
    // engine is given again only what it had not released.
    std::string bus = R"(<?xml version="1.0"?>
<UMPConfig product="zarnEngine" defaultEncoding="Binary">
  <Domain name="us" prefix="zarn.us">
    <StoreCollection name="replies"><Store name="zarnstore"/></StoreCollection>
  </Domain>
  <Context id="engine" domain="us" transport="nats">
    <Option name="nats_url" value=")" + url + R"("/>
    <Option name="context_name" value="zarnEngine"/>
)";
    for (const Bucket* b : {&AtoM, &NtoZ})
        bus += "    <Source topic=\"" + b->reply + "\" storeCollection=\"replies\"/>\n"
               "    <Source topic=\"prod/us/zarn/1/oms/REC/" + b->name + "\"/>\n"
               "    <Receiver topic=\"" + b->request + "\"><ReplyTopic name=\"" + b->reply + "\"/></Receiver>\n";
    const std::string busFile = folder.write("bus.xml", bus + "  </Context>\n</UMPConfig>\n");
    const auto handler = [&](int id, const Bucket& bucket, const Symbol& a, const Symbol& b) {
        return "<Handler id=\"" + std::to_string(id) + "\" application=\"zarnEngine\" version=\"1.0\">"
               "<Dispatcher><Handlers threadEnvironment=\"engine\"/></Dispatcher>"
               "<Buckets><Bucket>" + bucket.name + "</Bucket></Buckets>"
               "<Symbols><Symbol>" + a.tick + "." + a.exchange + "</Symbol><Symbol>" + b.tick + "." + b.exchange +
               "</Symbol></Symbols>"
               "<Capacity activeOrders=\"65536\" memoryAlertThreshold=\"0.8\" newRequests=\"1000000\""
               " poolMsgCount=\"4096\" poolMsgSizeInBytes=\"2048\" poolNonCommonTagCount=\"32\"/>"
               "<AppKernel filterCache=\"USEQ\" marketDataThreadContext=\"md\"/>"
               "<Topics requestPrefix=\"prod/us/zarn/1/oms/REQ\" recoverPrefix=\"prod/us/zarn/1/oms/REC\"/>"
               "<Enricher execBroker=\"ZARN\" agencyExecBroker=\"ZARNA\" washAccount=\"WASH\" agencyWashAccount=\"AWASH\"/>"
               "<Recovery disableRecovery=\"" + (recovery ? "false" : "true") + "\"/>"
               "<Matcher logMode=\"LogNoEvents\"/></Handler>";
    };
    const Symbol* s = TwoHandlerSymbols;
    return folder.write("zarnEngine.xml", R"(<?xml version="1.0"?>
<Application>
  <AdminServer address="127.0.0.1" port="0"/>
  <ThreadEnvironments><ThreadEnvironment name="engine" kind="Blocking" threads="2"/></ThreadEnvironments>
  <Timers>
    <Timer name="UnsuspendTimer" delay="200"/>
    <Timer name="MarketOpenTimer" delay="400"/>
  </Timers>
  <Resources>
    <ProductMgr><DataFile>)" + productFile + R"(</DataFile></ProductMgr>
    <BucketsMgr><DataFile>testdata/refdata/buckets.txt</DataFile></BucketsMgr>
    <FilterMgr><Cache name="USEQ"><Option name="type" value="QVFStaticCache"/>
      <Option name="QVFStaticCache:filePath" value=")" + filterFile + R"("/></Cache></FilterMgr>
    <MarketDataMgr><ConfigFile>)" + quoteFile + R"(</ConfigFile><ConfigKey>ZARN</ConfigKey></MarketDataMgr>
    <UMPConfigMgr><ConfigFile>)" + busFile + R"(</ConfigFile></UMPConfigMgr>
    <Zarn><Handlers>)" + handler(0, AtoM, s[0], s[1]) + handler(1, NtoZ, s[2], s[3]) + R"(</Handlers></Zarn>
    <ZuvEvozor><ZuvEvozor mode="Resource"/><FixRouter/></ZuvEvozor>
  </Resources>
</Application>
)");
}

}
