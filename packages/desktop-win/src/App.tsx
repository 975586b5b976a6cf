export function App() {
  return <main data-testid="app-ready">Quorvane</main>;
}
