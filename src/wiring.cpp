/*
 * Fills in the tables that the rest of the program calls through: session hooks, menu commands by
 * name, look-up forms by alias, report registrations and the posting messages. wireProgram mostly
 * stores callbacks, so a screen named here starts only when its hook or menu leaf is used. A
 * command's name is a plain string, so the compiler does not notice a misspelt one. Leaves that
 * carry an argument go through MenuCommand, the others through functions without parameters.
 */
#include "wiring.h"

#include "console/toolkit.h"
#include "masters/lookup_forms.h"
#include "masters/masters.h"
#include "print/viewer.h"
#include "queries/queries.h"
#include "report_catalogue.h"
#include "reports/final_accounts.h"
#include "reports/ledger_print.h"
#include "reports/outstanding.h"
#include "reports/stock_reports.h"
#include "reports/trial_balance.h"
#include "reports/vat_returns.h"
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
#include "utilities/integrity.h"
#include "utilities/repost.h"
#include "utilities/utilities_screen.h"
#include "vouchers/bank_reco.h"
#include "vouchers/bills.h"
#include "vouchers/posting_ui.h"
#include "vouchers/rp_vouchers.h"
#include "vouchers/voucher_print.h"
#include "yearend/balance_update.h"
#include "yearend/bring_forward.h"
#include "yearend/year_end.h"

namespace bahi {

void wireProgram(Session& session) {
  // Stays in force until the function returns; the registrations below take no session argument,
  // unlike installUtilities.
  SessionScope scope(session);

  ProgramHooks& h = session.hooks();
  h.loadMacros = ui::SET_MACRO;
  // Only stored here, not run: by the time the hook is called, the posting messages installed at
  // the end of this function are in place.
  h.booksOpened = posting::recoverInterruptedSaves;
  h.menuBar = UIMENU;
  utilities::installUtilities(session);
  h.calculator = [] { ui::CALCULATOR(); };
  h.quickQuery = DISP_LEDGER;
  // The clock in the corner would draw over a report shown in the viewer.
  h.stopClock = [] { SHOW_TIME(false); };
  // The counterpart of stopClock: whoever stops the clock for a report has to start it again,
  // since neither hook remembers the earlier state.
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
  // book is captured by copy because the command outlives this function's locals; a reference
  // would dangle. The argument "B" gives 'B', only the first character of a longer one counts, and
  // an empty one falls back to 'A'.
  registerCommand("RPDEE", MenuCommand([book](const std::string& arg) { vouchers::RPDEE(book(arg)); }));
  // The single char picks the overload that asks for the period and numbers; the one with a date
  // and number prints a voucher just saved.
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
  // Outstanding statements, VAT returns and forms.
  for (auto [name, run] : std::initializer_list<std::pair<const char*, void (*)()>>{
           {"OSREPOI", reports::OSREPOI}, {"OSREPOII", reports::OSREPOII}, {"OSFIFO", reports::OSFIFO},
           {"OSFIFO2", reports::OSFIFO2}, {"BILLOS", reports::BILLOS}, {"OPBALOS", reports::OPBALOS},
           {"FORM201C", reports::FORM201C}, {"SLTAXSUM", reports::SLTAXSUM}, {"TAXSUM2", reports::TAXSUM2},
           {"TAXDISC", reports::TAXDISC}, {"PENDFORM", reports::PENDFORM}, {"FILLFORM", reports::FILLFORM},
           {"INTCHECK", utilities::INTCHECK}, {"REPOST", utilities::REPOST},
           {"UPDATE", yearend::UPDATE}, {"YEAREND", yearend::YEAREND}, {"BFBAL", yearend::BFBAL}})
    registerCommand(name, run);
  // Forms 201 A and 201 B take "T" (tax invoices) or "P" (purchases) from the menu leaf.
  registerCommand("F201AB", MenuCommand([](const std::string& arg) { reports::F201AB(arg); }));
  // Here the argument is handed on whole as a string, so an empty one reaches the form as it is,
  // without the 'A' that book would put in.
  registerCommand("FRM201AB", MenuCommand([](const std::string& arg) { reports::FRM201AB(arg); }));
  registerCommand("PSTRNDEE", MenuCommand([book](const std::string& arg) { vouchers::PSTRNDEE(book(arg)); }));

  // F2 and Alt+E in the code fields and pick lists of every screen.
  for (const char* alias : {"ACMAST", "ITEM", "TAX", "ITGRP"}) ui::setMasterForm(alias, masters::lookupForm(alias));

  registerVoucherReports();
  reports::registerStockReports();
  reports::registerFinalAccountReports();
  reports::registerTrialBalanceReports();
  reports::registerLedgerReports();
  reports::registerOutstandingReports();
  reports::registerVatReports();

  // Ownership passes to the posting core with the unique_ptr. Code that asks through
  // posting::postingUi(), such as the lock retries of the balance update, gets its answers from
  // the installed object.
  posting::installPostingUi(std::make_unique<vouchers::ConsolePostingUi>());
}

}  // namespace bahi
