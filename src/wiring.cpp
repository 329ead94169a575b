#include "wiring.h"

#include "console/toolkit.h"
#include "masters/lookup_forms.h"
#include "masters/masters.h"
#include "print/viewer.h"
#include "queries/queries.h"
#include "report_catalogue.h"
#include "reports/final_accounts.h"
#include "reports/ledger_print.h"
#include "reports/stock_reports.h"
#include "reports/trial_balance.h"
#include "shell/company_setup.h"
#include "shell/menu_bar.h"
#include "shell/menu_tree.h"
#include "shell/selection.h"
#include "shell/startup.h"
#include "posting/save_log.h"
#include "store/company_files.h"
#include "ui/calculator.h"
#include "ui/lookups.h"
#include "ui/macros.h"
#include "ui/messages.h"
#include "vouchers/bank_reco.h"
#include "vouchers/bills.h"
#include "vouchers/posting_ui.h"
#include "vouchers/rp_vouchers.h"
#include "vouchers/voucher_print.h"

namespace bahi {

void wireProgram(Session& session) {
  SessionScope scope(session);

  ProgramHooks& h = session.hooks();
  h.loadMacros = ui::SET_MACRO;
  h.booksOpened = posting::recoverInterruptedSaves;
  h.menuBar = UIMENU;
  // The start menu redraws the whole screen at once: a line on the message line would not be seen.
  h.utilities = [] { console::ALERT(S().con(), ui::kNotAvailable); };
  h.calculator = [] { ui::CALCULATOR(); };
  h.quickQuery = DISP_LEDGER;
  // The clock in the corner would draw over a report shown in the viewer.
  h.stopClock = [] { SHOW_TIME(false); };
  h.startClock = [] { SHOW_TIME(true); };

  // The commands of the menus that exist; every other leaf says "This option is not available yet".
  registerCommand("RE_INDEX", [] { RE_INDEX(); });
  registerCommand("VIEWLAST", [] { VIEWLAST(); });
  registerCommand("COSETUP", [] { COSETUP(); });
  registerCommand("DEFMACRO", [] { ui::DEFMACRO(); });
  registerCommand("DEFGROUP", [] { masters::DEFGROUP(); });
  registerCommand("DEFACT", [] { masters::DEFACT(); });
  registerCommand("DEFITEM", [] { masters::DEFITEM(); });
  registerCommand("DEFITGRP", [] { masters::DEFITGRP(); });
  registerCommand("DEFGODWN", [] { masters::DEFGODWN(); });
  registerCommand("DEFTAX", [] { masters::DEFTAX(); });
  // Money vouchers and their printing take the book from the menu leaf ("A", "B", ...).
  auto book = [](const std::string& arg) { return arg.empty() ? 'A' : arg[0]; };
  registerCommand("RPDEE", MenuCommand([book](const std::string& arg) { vouchers::RPDEE(book(arg)); }));
  registerCommand("VCHRPRN", MenuCommand([book](const std::string& arg) { vouchers::VCHRPRN(book(arg)); }));
  registerCommand("DEFCHQUE", [] { vouchers::DEFCHQUE(); });
  registerCommand("BANKRECO", [] { vouchers::BANKRECO(); });
  registerCommand("QLEGER", [] { queries::QLEGER(); });
  registerCommand("STOCKREP", [] { reports::STOCKREP(); });
  registerCommand("CLSSTOCK", [] { reports::CLSSTOCK(); });
  registerCommand("QTB", [] { queries::QTB(); });
  registerCommand("LEGERPRN", [] { reports::LEGERPRN(); });
  registerCommand("SUMLEGER", [] { reports::SUMLEGER(); });
  registerCommand("TRADEAC", [] { reports::TRADEAC(); });
  registerCommand("PL", [] { reports::PL(); });
  registerCommand("PL2", [] { reports::PL2(); });
  registerCommand("BS", [] { reports::BS(); });
  registerCommand("BS2", [] { reports::BS2(); });
  registerCommand("TB", [] { reports::TB(); });
  registerCommand("TB2", [] { reports::TB2(); });
  registerCommand("GRPPRN", [] { reports::GRPPRN(); });
  registerCommand("GRPPRN2", [] { reports::GRPPRN2(); });
  registerCommand("PSTRNDEE", MenuCommand([book](const std::string& arg) { vouchers::PSTRNDEE(book(arg)); }));

  // F2 and Alt+E in the code fields and pick lists of every screen.
  for (const char* alias : {"ACMAST", "ITEM", "TAX", "ITGRP"}) ui::setMasterForm(alias, masters::lookupForm(alias));

  registerVoucherReports();
  reports::registerStockReports();
  reports::registerFinalAccountReports();
  reports::registerTrialBalanceReports();
  reports::registerLedgerReports();

  posting::installPostingUi(std::make_unique<vouchers::ConsolePostingUi>());
}

}  // namespace bahi
