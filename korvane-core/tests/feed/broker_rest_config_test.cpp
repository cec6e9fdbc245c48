/*
 * Takes the shared relay config slot through empty, blank token, set, replaced and blanked again,
 * and checks that readers get a config only while its token is more than white space.
 */
#include "korvane-core/feed/broker_rest_config.h"

#include <gtest/gtest.h>

using namespace korvane::feed;

TEST(BrokerRestConfig, SlotTokenAndSharedCell) {
  clear_broker_rest_config();
  EXPECT_FALSE(broker_rest_config());
  set_broker_rest_token("ignored");  // nothing installed: dropped
  EXPECT_FALSE(broker_rest_config());

  set_broker_rest_config(BrokerRestConfig::make("https://relay.test//", " \t "));
  EXPECT_FALSE(broker_rest_config()) << "a blank token means direct venue access";

  // Takes effect where the first call was dropped, because the config with the blank token stayed
  // installed.
  set_broker_rest_token("tok-1");
  auto early = broker_rest_config();
  ASSERT_TRUE(early);
  EXPECT_EQ(early->url("/v1/klines?symbol=BTCUSDT"), "https://relay.test/v1/klines?symbol=BTCUSDT");
  EXPECT_EQ(early->token_text(), "tok-1");

  // A copy taken earlier sends the replaced token on its next request.
  set_broker_rest_token("tok-2");
  EXPECT_EQ(early->token_text(), "tok-2");

  set_broker_rest_token("   ");
  EXPECT_FALSE(broker_rest_config());
  clear_broker_rest_config();
}
