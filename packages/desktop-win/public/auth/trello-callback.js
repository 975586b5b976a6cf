// Trello returns its token in the address's fragment. This page reads nothing from it: the backend
// relays the token. It only drops the fragment and query from the address and the window's history,
// so a token sent here does not linger where later pages or a copied address could show it.
if (window.location.hash !== '' || window.location.search !== '') {
  window.history.replaceState(null, '', window.location.pathname);
}
