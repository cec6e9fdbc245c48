#pragma once
// Every panel kind, one row each. The layers below the windows (the dock, the stored forms,
// the menus) read the row's data; the panel registry above the windows reads the same rows
// and takes the last two columns, the window's body and its stored record's hooks. A new kind
// is one row appended here and its folder under windows/.
//
// Columns: kind, stored name (never change it: it is in users' files), UI text key of the tab
// title (0: English everywhere), English title, display name of menus and floating windows
// ("": the title), open several times, menu group, place in the View menu (0: not listed),
// listed in a floating workspace's View menu, body, stored record's hooks (nullptr: no record;
// the hooks are defined in the window's folder).

// clang-format off
#define KORVANE_PANEL_KINDS(X)                                                                                                                                                                \
  X(Chart,             "Chart",             88,   "Chart",             "",              true,  Charts,    0,  false, windows::draw_chart_window_panel,       nullptr)                         \
  X(OrderBook,         "OrderBook",         89,   "Order Book",        "",              true,  OrderFlow, 1,  true,  windows::draw_order_book_panel,         &windows::kOrderBookRecordHooks) \
  X(Dom,               "Dom",               90,   "DOM",               "DOM / Ladder",  true,  OrderFlow, 3,  true,  windows::draw_dom_panel,                &windows::kDomRecordHooks)       \
  X(Tape,              "Tape",              91,   "Time & Sales",      "",              true,  OrderFlow, 2,  true,  windows::draw_tape_panel,               &windows::kTapeRecordHooks)      \
  X(Watchlist,         "Watchlist",         92,   "Watchlist",         "",              true,  Market,    4,  true,  windows::draw_watchlist_panel,          &windows::kWatchlistRecordHooks) \
  X(OrderEntry,        "OrderEntry",        0,    "Order Entry",       "",              false, Trading,   0,  false, windows::draw_order_entry_panel,        nullptr)                         \
  X(Positions,         "Positions",         93,   "Positions",         "",              false, Trading,   14, true,  windows::draw_positions_panel,          nullptr)                         \
  X(History,           "History",           94,   "History",           "Trade History", false, Trading,   16, true,  windows::draw_history_panel,            nullptr)                         \
  X(Account,           "Account",           36,   "Account",           "",              false, Account,   18, true,  windows::draw_account_panel,            nullptr)                         \
  X(Metrics,           "Metrics",           97,   "Metrics",           "Trade Metrics", false, Account,   19, true,  windows::draw_metrics_panel,            nullptr)                         \
  X(Alerts,            "Alerts",            95,   "Alerts",            "",              false, Tools,     20, true,  windows::draw_alerts_panel,             nullptr)                         \
  X(Stocks,            "Stocks",            0,    "Stocks",            "",              false, Market,    7,  false, windows::draw_stocks_panel,             nullptr)                         \
  X(QuickTrade,        "QuickTrade",        0,    "Quick Trade",       "",              false, Trading,   6,  false, windows::draw_quick_trade_panel,        nullptr)                         \
  X(OrderTicket,       "OrderTicket",       0,    "Order Ticket",      "",              false, Trading,   5,  false, windows::draw_order_ticket_panel,       nullptr)                         \
  X(MarketMovers,      "MarketMovers",      0,    "Market Movers",     "",              false, Market,    8,  false, windows::draw_market_movers_panel,      nullptr)                         \
  X(Journal,           "Journal",           96,   "Journal",           "",              false, Account,   0,  false, windows::draw_journal_panel,            nullptr)                         \
  X(OrderFlowDelta,    "OrderFlowDelta",    101,  "Order Flow Delta",  "",              false, OrderFlow, 0,  false, windows::draw_delta_panel,              nullptr)                         \
  X(VolumeProfile,     "VolumeProfile",     100,  "Volume Profile",    "",              false, OrderFlow, 0,  false, windows::draw_volume_profile_panel,     nullptr)                         \
  X(WorkingOrders,     "WorkingOrders",     98,   "Working Orders",    "",              false, Trading,   15, true,  windows::draw_working_orders_panel,     nullptr)                         \
  X(Activity,          "Activity",          99,   "Activity",          "",              false, Trading,   17, true,  windows::draw_activity_panel,           nullptr)                         \
  X(SectorHeatmap,     "SectorHeatmap",     0,    "Sector Heatmap",    "",              false, Market,    9,  false, windows::draw_sector_heatmap_panel,     nullptr)                         \
  X(Screener,          "Screener",          0,    "Screener",          "",              false, Market,    10, false, windows::draw_screener_panel,           nullptr)                         \
  X(News,              "News",              0,    "News",              "",              false, Market,    11, false, windows::draw_news_panel,               nullptr)                         \
  X(EconomicCalendar,  "EconomicCalendar",  1550, "Economic Calendar", "",              false, Market,    12, false, windows::draw_economic_calendar_panel,  nullptr)                         \
  X(InstrumentCatalog, "InstrumentCatalog", 7450, "Instrument Catalog", "",             false, Market,    13, false, windows::draw_instrument_catalog_panel, nullptr)
// clang-format on
