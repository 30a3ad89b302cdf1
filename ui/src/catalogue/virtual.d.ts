// The catalogue that the build reads from the engine when the core does not export one
// (see vite.config.ts); null when the core has it.
declare module 'virtual:tessaly-catalogue' {
  const catalogue: import('./catalogue').CatalogueData | null;
  export default catalogue;
}
