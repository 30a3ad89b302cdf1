// The catalogue that the build reads from the engine (see vite.config.ts).
declare module 'virtual:tessaly-catalogue' {
  const catalogue: import('./catalogue').CatalogueData;
  export default catalogue;
}
